#include "app/AppSettings.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

CAppSettings::CAppSettings(const std::string& path) : m_path(path) {}

CAppSettings::~CAppSettings() { CloseKey(); }

bool CAppSettings::OpenKey(const std::string& subKey) {
    CloseKey();
    if (subKey.empty()) return false;
    m_key = std::make_unique<pf::Settings>(m_path, subKey);
    m_bKeyOpen = true;
    return true;
}

void CAppSettings::CloseKey() {
    m_key.reset();
    m_bKeyOpen = false;
}

bool CAppSettings::WriteString(const std::string& name, const std::string& text) {
    if (!m_bKeyOpen) return false;
    return m_key->WriteString(name, text);
}

bool CAppSettings::ReadString(const std::string& name, std::string& text) {
    if (!m_bKeyOpen) return false;
    std::string value;
    if (!m_key->ReadString(name, value)) return false;
    text = value;
    return true;
}

bool CAppSettings::SetValue(const std::string& name, const std::string& text) {
    bool ok = false;
    try {
        if (!OpenKey(pf::kSettingsKey)) throw std::runtime_error("OpenKey failure");
        if (!WriteString(name, text)) throw std::runtime_error("SetKey failure");
        ok = true;
    } catch (const std::exception&) {
        ok = false;
    }
    CloseKey();
    return ok;
}

bool CAppSettings::GetValue(const std::string& name, std::string& text) {
    bool ok = false;
    try {
        if (!OpenKey(pf::kSettingsKey)) throw std::runtime_error("OpenKey failure");
        if (!ReadString(name, text)) throw std::runtime_error("GetKey falure");
        ok = true;
    } catch (const std::exception&) {
        ok = false;
    }
    CloseKey();
    return ok;
}

bool CAppSettings::GetValueToBuffer(const std::string& name, char* buffer, size_t size) {
    std::string text;
    if (!GetValue(name, text)) return false;
    if (buffer && size > 0) {
        size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return true;
}

bool CAppSettings::SetInt(const std::string& name, int value) {
    return SetValue(name, std::to_string(value));
}

bool CAppSettings::GetInt(const std::string& name, int& value) {
    char buffer[1024];
    if (!GetValueToBuffer(name, buffer, sizeof(buffer))) return false;
    value = std::atoi(buffer);
    return true;
}
