#include "app/AppSettings.h"

#include "base/BrevanReport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

bool ReadLeadingInt(std::string_view text, int& value) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    // Counted past the int range and no further, so that any length of digits stays in bounds.
    constexpr long long kPastRange = static_cast<long long>(std::numeric_limits<int>::max()) + 2;
    long long n = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        n = std::min(n * 10 + (text[at] - '0'), kPastRange);
    if (negative) n = -n;
    value = static_cast<int>(
        std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
}

CAppSettings::CAppSettings(const std::string& path) : m_path(path) {}

CAppSettings::~CAppSettings() { CloseKey(); }

bool CAppSettings::OpenKey(const std::string& subKey) {
    CloseKey();
    if (subKey.empty()) return false;
    // The store of a key is kept over its closing: it holds the file as last read, which the
    // next call uses unless the file has changed meanwhile.
    if (!m_key || m_key->Key() != subKey) m_key = std::make_unique<pf::Settings>(m_path, subKey);
    m_bKeyOpen = true;
    return true;
}

void CAppSettings::CloseKey() { m_bKeyOpen = false; }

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
        if (!WriteString(name, text)) {
            // Refused rather than written: a larger file would be read only in part from then
            // on and never saved again. The player hears of it once a run, with the first
            // setting it cost.
            if (m_key->WritePassedBound() && !m_saidPastBound) {
                m_saidPastBound = true;
                BrevanReportProblem(
                    ("the settings file " + m_key->Path() + " would grow past " +
                     std::to_string(pf::Settings::kMaxFileBytes >> 20) + " MB: \"" + name +
                     "\" is not saved, nor any later setting that would grow it, and the file is "
                     "left as it is (make it smaller)")
                        .c_str());
            }
            throw std::runtime_error("SetKey failure");
        }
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
    if (!ReadLeadingInt(buffer, value)) value = 0;
    return true;
}
