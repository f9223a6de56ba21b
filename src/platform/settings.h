#pragma once
// The game's settings store: one INI-style text file under $XDG_CONFIG_HOME (or ~/.config),
// shared by the game and the launcher. A section holds the values of one key, each value is
// text. Every call reads the file anew and every write rewrites it atomically (temporary file
// and rename), so two programs never see half a file. When the file cannot be written, writes
// fail; when it cannot be read, reads find nothing and callers fall back to their defaults.

#include <string>
#include <string_view>
#include <vector>

namespace pf {

// The key every program of the game uses.
inline constexpr const char* kSettingsKey = "Software\\Zibo Media\\Zibo Skarvel";

class Settings {
public:
    // path empty: DefaultPath(). key: the section name.
    explicit Settings(std::string path = std::string(), std::string key = kSettingsKey);

    // $SKARVEL_SETTINGS when set, else $XDG_CONFIG_HOME/skarvel/settings.ini, else
    // $HOME/.config/skarvel/settings.ini.
    static std::string DefaultPath();

    // true when the value was stored. Names are case-insensitive, as registry value names
    // are; a name may not be empty or hold "=", "[", "]" or a line break.
    bool WriteString(std::string_view name, std::string_view value);
    // true and the value in out when the value exists; out untouched otherwise.
    bool ReadString(std::string_view name, std::string& out) const;
    bool DeleteValue(std::string_view name);
    // Every value name of the key, in file order.
    std::vector<std::string> ValueNames() const;

    const std::string& Path() const { return m_path; }
    const std::string& Key() const { return m_key; }

private:
    std::string m_path;
    std::string m_key;
};

}  // namespace pf
