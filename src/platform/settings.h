#pragma once
// The game's settings store: one INI-style text file under $XDG_CONFIG_HOME (or ~/.config),
// shared by the game and the launcher. A section holds the values of one key, each value is
// text. The file is read once and kept with an index of its key's values; every call looks at
// the file's identity (device, inode, size, times) and reads it again only when another writer
// has replaced or changed it, so a value is found in constant time however large the file grows
// and a change made outside is still seen at the next call. The file may be a symbolic link (a
// dotfile kept elsewhere): the file it leads to is written, and the link stays.
//
// Every write rewrites the file atomically (temporary file and rename), so two programs never see
// half a file, and the file that takes its place keeps its owner, mode and extended attributes. A
// write reads the file, changes it and puts the new one in place holding the store's write lock
// (a lock on the folder the file lies in, which every writer of the game's programs takes): no
// value another of them writes meanwhile is lost. A program that takes no lock (an editor, a
// script) and replaces the file or writes it in place after the store read it is found out when
// the store's file takes its place: the new file is swapped with the one there in one step, and
// when the one it displaced is not the one read (another inode, size or modification time), that
// one is put back and the change made again on it. Not found out, and lost: a change in place made
// after the swap by a program that still holds the old file open; one that keeps the file's size
// and its modification time (a rewrite within one tick of the file system's clock); and, on a file
// system that cannot swap two names, anything written between the store's last look at the file
// and its rename. When the file cannot be written, writes fail; when it cannot be read, reads find
// nothing and callers fall back to their defaults.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pf {

struct FolderEntry;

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
    // read-only, whose owner and group the replacement can keep (root's file in the player's
    // folder, left by a run under sudo, is not the player's to write), or is missing; and its
    // folder is there or can be made, and can be written. A caller that must not change anything else unless the
    // settings can follow asks first.
    bool CanWrite() const;
    // CanWrite, proved by a real write beside the file that replaces nothing: a fresh temporary
    // file beside it (a link followed) takes as many bytes, its owner, mode and extended
    // attributes, and is synced, then removed; what a rename over the file would meet (a file
    // marked immutable or append-only, a sticky folder, a mount point) is looked at. A folder that
    // cannot be written, a full or read-only file system, an owner that cannot be kept fail here,
    // before a caller changes anything else, and the file stays as it is (its inode, times and
    // attributes too). False with why, the system's error text, when that write fails; with why
    // empty when the file is no regular file, is marked read-only or is not read whole.
    bool ProveWrite(std::string& why) const;
    // Whether a file this process makes can be given that owner and group, as a replacement of
    // the settings file must: root can give any; another user only their own, and a group of
    // theirs.
    static bool CanKeepOwner(std::uint32_t uid, std::uint32_t gid);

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
    // The new file temp (beside place) put in place's name, the file there (read, as the store
    // last read it) displaced: Changed when that was another program's, now back in place.
    static Stored PutInPlace(const FolderEntry& place, const std::string& temp, const FileStamp& read);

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
