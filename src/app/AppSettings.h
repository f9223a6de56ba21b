// The game's few persistent values, as text under the game's settings key: the install folder,
// campaign progress and the campaign player's choices, the help flag kept over a restart, the
// edited track's name and the game options. The key is opened and closed inside every call.
#pragma once

#include "platform/settings.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Value names of the game's key, besides the nine options of CGameOptions. Each reader keeps
// its own default for a value that is missing.
inline constexpr const char* kSettingPath = "Path";  // install folder; made current at start
inline constexpr const char* kSettingAvisInstalled = "Avis_Installed";  // 0: videos left on the disc
inline constexpr const char* kSettingCampaignProgress = "Campaign_Progress";
inline constexpr const char* kSettingCampaignAvatar = "Campaign_Player_Avatar";
inline constexpr const char* kSettingCampaignCar = "Campaign_Player_Car";
inline constexpr const char* kSettingCampaignSkin = "Campaign_Player_Skin";
inline constexpr const char* kSettingCampaignTyre = "Campaign_Player_Tyre";
inline constexpr const char* kSettingHelpOnBeforeRestart = "HelpOnBeforeRestart";
inline constexpr const char* kSettingAutoSaveTrackName = "AutoSave_Track_Name";

// The leading decimal number of text (blanks, a sign, digits), held within the range of int;
// false and value untouched when the text begins with no number.
bool ReadLeadingInt(std::string_view text, int& value);

class CAppSettings {
public:
    // path empty: the settings file every program of the game uses.
    explicit CAppSettings(const std::string& path = std::string());
    virtual ~CAppSettings();

    bool OpenKey(const std::string& subKey);
    void CloseKey();
    bool IsKeyOpen() const { return m_bKeyOpen; }
    // On the open key; false when none is open or the store refuses.
    bool WriteString(const std::string& name, const std::string& text);
    bool ReadString(const std::string& name, std::string& text);

    // Each opens the game's key, does its work and closes it again.
    bool SetValue(const std::string& name, const std::string& text);
    bool GetValue(const std::string& name, std::string& text);
    // The value into a caller's buffer of size bytes, cut to fit and always terminated.
    bool GetValueToBuffer(const std::string& name, char* buffer, size_t size);
    bool SetInt(const std::string& name, int value);
    // Decimal text read as atoi does ("12abc" is 12, "abc" 0), a number past the range of int
    // held at its end; false and value untouched when the value is missing.
    bool GetInt(const std::string& name, int& value);

    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
    std::unique_ptr<pf::Settings> m_key;
    bool m_bKeyOpen = false;
    bool m_saidPastBound = false;  // a write refused for the file's bound was reported
};
