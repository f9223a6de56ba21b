#pragma once
// The game's settings store: one INI-style text file under $XDG_CONFIG_HOME (or ~/.config),
// shared by the game and the launcher. A section holds the values of one key, each value is
// text. The file is read once and kept with an index of its key's values; every call looks at
// the file's identity (device, inode, size, times) and reads it again only when another writer
// has replaced or changed it, so a value is found in constant time however large the file grows
// and a change made outside is still seen at the next call. Every write rewrites the file
// atomically (temporary file and rename), so two programs never see half a file, and the file
// that takes its place keeps its owner, mode and extended attributes. A write reads the file,
// changes it and puts the new one in place holding the store's write lock (a lock on the folder
// the file lies in, which every writer of the game's programs takes), and looks at the file
// again just before the rename: a value another program wrote meanwhile is never lost. When the
// file cannot be written, writes fail; when it cannot be read, reads find nothing and callers
// fall back to their defaults.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pf {

// The key every program of the game uses.
inline constexpr const char* kSettingsKey = "Software\\Zibo Media\\Zibo Skarvel";

class Settings {
public:
    // The most of the file that is read. A settings file holds some hundred short lines; the
    // rest of a larger one (junk, a wrong file named by SKARVEL_SETTINGS) is ignored, and such a
    // file is never written back: what lies past the bound would be lost. The program's start
    // says so. Nor does a write make the file larger than the bound: what the store writes, it
    // reads whole again (the write fails and the file stays as it was).
    static constexpr std::size_t kMaxFileBytes = std::size_t(1) << 20;

    // path empty: DefaultPath(). key: the section name. maxFileBytes: the most of the file that
    // is read (a smaller bound lets the fuzz target reach it with small inputs).
    explicit Settings(std::string path = std::string(), std::string key = kSettingsKey,
                      std::size_t maxFileBytes = kMaxFileBytes);

    // $SKARVEL_SETTINGS when set, else $XDG_CONFIG_HOME/skarvel/settings.ini, else
    // $HOME/.config/skarvel/settings.ini.
    static std::string DefaultPath();

    // true when the value was stored. Names are case-insensitive, as registry value names
    // are; a name may not be empty or hold "=", "[", "]" or a line break.
    bool WriteString(std::string_view name, std::string_view value);
    // True when the last WriteString failed because the file would have grown past the bound.
    bool WritePassedBound() const { return m_passedBound; }
    // true and the value in out when the value exists; out untouched otherwise.
    bool ReadString(std::string_view name, std::string& out) const;
    bool DeleteValue(std::string_view name);
    // Deletes the value only while still(its value) holds for what the file holds when the
    // write is made, judged under the write lock: a value another program wrote since it was
    // read is judged, never the one read before. The key's section goes with it when nothing is
    // left in it (no value, no comment). True when the value is gone or does not hold (and
    // stays); false when the file cannot be written.
    bool DeleteValueIf(std::string_view name, const std::function<bool(const std::string&)>& still);
    // Whether the file has the key's section (its header, with or without values).
    bool HasKey() const;
    // Removes the key's section when it holds nothing (no value, no comment): its header, and at
    // the file's end the blank line a write put before it. True when there is no such section
    // (any more); false when it holds something or the file cannot be written.
    bool DeleteKeyIfEmpty();
    // Every value name of the key, in file order.
    std::vector<std::string> ValueNames() const;

    // False when the file cannot be read, or goes on past the bound: its start alone is known,
    // so it is never written back (every write fails, the file stays as it is).
    bool ReadWhole() const;
    // True when a write may replace the file: it is read whole and is a plain file not marked
    // read-only (or is missing, and its folder is there or can be made). A caller that must not
    // change anything else unless the settings can follow asks first.
    bool CanWrite() const;
    // CanWrite, found out by a real write, as a write goes, without replacing the file: a fresh
    // temporary file beside it (a link followed) takes as many bytes, its owner, mode and
    // extended attributes, and is synced, then removed; what a rename over the file would meet
    // (a file marked immutable or append-only, a sticky folder, a mount point) is looked at. A
    // folder that cannot be written, a full or read-only file system, an owner that cannot be
    // kept fail here, before a caller changes anything else, and the file stays as it is (its
    // inode, times and attributes too). False with why, the system's error text, when that
    // write fails; with why empty when CanWrite is false.
    bool TryReplace(std::string& why) const;

    const std::string& Path() const { return m_path; }
    const std::string& Key() const { return m_key; }

private:
    // What tells one state of the file from another without reading it.
    struct FileStamp {
        bool exists = false;
        bool unknown = false;  // it could not be looked at: missing or not is not known
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0, changed = 0;  // nanoseconds
        bool operator==(const FileStamp&) const = default;
    };

    FileStamp Look() const;  // the file as it is now
    // Brings the kept copy up to the file on disk; false when the file exists but cannot be read.
    bool Load() const;
    // Takes the key's section out of the kept lines when it holds nothing (no value, no
    // comment): its header, and at the file's end the blank line a write put before it. False
    // when it holds something.
    bool EraseSectionIfEmpty();
    void Forget() const;
    // What a change made of the kept lines: nothing to write (true), lines to write back, or a
    // refusal (false, nothing written).
    enum class Edit { Unchanged, Changed, Refused };
    // One change of the file under the write lock: the file read (again when it changed), edit
    // applied to the kept lines, and the lines written back; started over when another program
    // changed the file before the new one could take its place.
    bool Change(const std::function<Edit()>& edit);
    // Writes the kept lines back, then forgets them. Changed: the file on disk is no longer the
    // one read (nothing was written).
    enum class Stored { Done, Failed, Changed };
    Stored Store();

    std::string m_path;
    std::string m_key;
    std::size_t m_maxFileBytes;

    // The kept copy: every line of the file, where the key's section lies, and its values by
    // lower-case name (the first of a name written twice, as a search from the top finds it).
    mutable bool m_loaded = false;
    mutable bool m_trusted = false;  // the stamp alone tells a later change from this state
    mutable bool m_cut = false;      // the file went on past the bound
    mutable bool m_openEnd = false;  // its last line has no line end (and is written back so)
    bool m_passedBound = false;
    mutable FileStamp m_stamp;
    mutable std::vector<std::string> m_lines;
    mutable std::size_t m_sectionBegin = 0, m_sectionEnd = 0;
    mutable std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace pf
