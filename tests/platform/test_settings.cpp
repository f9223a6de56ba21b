#include "platform/settings.h"

#include "../support/TracedSteps.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

std::string Read(const pf::Settings& s, const char* name, const std::string& fallback) {
    std::string value = fallback;
    s.ReadString(name, value);
    return value;
}

TEST(Settings, ValueWrittenInOneProcessIsReadInTheNext) {
    TempDir dir;
    std::string path = dir / "cfg/skarvel/settings.ini";
    // The child process writes and ends; this process reads the file afresh.
    EXPECT_EXIT(
        {
            pf::Settings s(path);
            bool ok = s.WriteString("Resolution", "1") && s.WriteString("Path", "C:\\Games\\X") &&
                      s.WriteString("Odd", " two\nlines\\ ");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    pf::Settings s(path);
    EXPECT_EQ(Read(s, "Resolution", "?"), "1");
    EXPECT_EQ(Read(s, "resolution", "?"), "1");  // value names ignore case
    EXPECT_EQ(Read(s, "Path", "?"), "C:\\Games\\X");
    EXPECT_EQ(Read(s, "Odd", "?"), " two\nlines\\ ");
    EXPECT_EQ(Read(s, "Missing", "dflt"), "dflt");
}

TEST(Settings, RewritesKeepOtherKeysAndValues) {
    TempDir dir;
    std::string path = dir.Write("settings.ini",
                                 "; hand-made\n[Other]\nPath=/opt/x\n\n"
                                 "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=40\n");
    pf::Settings game(path);
    pf::Settings other(path, "Other");
    EXPECT_TRUE(game.WriteString("Volume", "70"));
    EXPECT_TRUE(game.WriteString("Balance", "50"));
    EXPECT_TRUE(other.WriteString("Extra", "1"));
    EXPECT_EQ(Read(game, "Volume", "?"), "70");
    EXPECT_EQ(Read(game, "Balance", "?"), "50");
    EXPECT_EQ(Read(other, "Path", "?"), "/opt/x");
    EXPECT_EQ(Read(game, "Path", "none"), "none");  // keys do not share values
    EXPECT_EQ(game.ValueNames(), (std::vector<std::string>{"Volume", "Balance"}));
    EXPECT_TRUE(game.DeleteValue("VOLUME"));
    EXPECT_EQ(Read(game, "Volume", "gone"), "gone");
    EXPECT_FALSE(game.WriteString("Bad=Name", "x"));
    EXPECT_FALSE(game.WriteString("", "x"));
}

// A section a write added, once its values are deleted again, goes with the blank line the write
// put before it: the file is as it was. A section that holds anything stays.
TEST(Settings, AnEmptiedSectionGoesAsItCame) {
    struct Case {
        const char* what;
        std::string before;
        bool writeFirst;  // a value written to the section, then deleted
        std::string after;
        bool gone;
    } cases[] = {
        {"added at the end", "[Other]\nA=1\n", true, "[Other]\nA=1\n", true},
        {"added to a file ending without a line end", "[Other]\nA=1", true, "[Other]\nA=1", true},
        {"added to an empty file", "", true, "", true},
        {"there before, now empty", "[K]\n[Other]\nA=1\n", false, "[Other]\nA=1\n", true},
        {"holding a comment", "[K]\n; the player's note\n", false, "[K]\n; the player's note\n", false},
        {"holding a value", "[K]\nB=2\n", false, "[K]\nB=2\n", false},
        {"not there", "[Other]\nA=1\n", false, "[Other]\nA=1\n", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.Write("settings.ini", c.before);
        pf::Settings key(path, "K");
        if (c.writeFirst) {
            ASSERT_TRUE(key.WriteString("V", "1")) << c.what;
            ASSERT_TRUE(key.DeleteValue("V")) << c.what;
        }
        EXPECT_EQ(key.DeleteKeyIfEmpty(), c.gone) << c.what;
        EXPECT_EQ(key.HasKey(), !c.gone) << c.what;
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.after) << c.what;
    }
}

// The game's key among ten thousand values of no use to it, before another key: every value is
// found, the first of a name written twice wins, and writes keep everything else in place.
TEST(Settings, ValuesAreRightAmongTenThousandOthers) {
    TempDir dir;
    std::string text = "[Software\\Zibo Media\\Zibo Skarvel]\n";
    for (int i = 0; i < 10000; ++i) {
        text += "Extra" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
        if (i == 5000) text += "Volume=40\n";
    }
    text += "volume=99\nResolution=1\n\n[Other]\nPath=/opt/x\n";
    std::string path = dir.Write("settings.ini", text);
    pf::Settings game(path);
    pf::Settings other(path, "Other");

    struct Case {
        const char* name;
        const char* value;
    } cases[] = {{"Extra0", "0"},     {"Extra9999", "69993"}, {"EXTRA5000", "35000"},  {"Volume", "40"},
                 {"Resolution", "1"}, {"Path", "absent"},     {"Extra10000", "absent"}};
    auto check = [&](const char* when) {
        for (const Case& c : cases) EXPECT_EQ(Read(game, c.name, "absent"), c.value) << c.name << " " << when;
        EXPECT_EQ(Read(other, "Path", "?"), "/opt/x") << when;
    };
    check("as found");
    EXPECT_TRUE(game.WriteString("Balance", "55"));  // a new value, put before the other key
    EXPECT_TRUE(game.WriteString("Volume", "40"));   // the first "Volume" is rewritten
    check("after writing");
    EXPECT_EQ(Read(game, "Balance", "?"), "55");
    EXPECT_EQ(game.ValueNames().size(), 10004u);  // both "Volume" lines kept
    EXPECT_TRUE(game.DeleteValue("Extra0"));
    EXPECT_EQ(Read(game, "Extra0", "gone"), "gone");
    EXPECT_EQ(Read(game, "Extra1", "?"), "7");
}

// A file far larger than a settings file ever is: only its start is read. What lies beyond the
// bound (here a value of the game's own key, and the line the bound cuts) is not seen, and the
// file is never written back: a write kept only its first megabyte, the rest lost. A file that
// ends exactly at the bound is whole.
TEST(Settings, OnlyTheStartOfAHugeFileIsReadAndNothingWrittenBack) {
    TempDir dir;
    const std::size_t bound = pf::Settings::kMaxFileBytes;
    std::string text = "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=40\n";
    const std::string junk = "junk " + std::string(90, '#') + "\n";
    while (text.size() + junk.size() < bound) text += junk;
    const std::size_t whole = text.size();
    text += "Cut=" + std::string(200, 'c') + "\n";  // straddles the bound
    text += "Late=1\n";
    while (text.size() < 3 * bound) text += junk;
    const std::string path = dir.Write("settings.ini", text);

    pf::Settings s(path);
    EXPECT_EQ(Read(s, "Volume", "?"), "40");
    EXPECT_EQ(Read(s, "Late", "beyond"), "beyond");
    EXPECT_EQ(Read(s, "Cut", "cut"), "cut");
    EXPECT_FALSE(s.ReadWhole());
    EXPECT_FALSE(s.WriteString("Balance", "50"));
    EXPECT_FALSE(s.DeleteValue("Volume"));
    EXPECT_EQ(Read(s, "Balance", "none"), "none");
    EXPECT_EQ(Read(s, "Volume", "?"), "40");
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == text) << "the file was rewritten";

    // Exactly the bound, its last line without a line end: read whole, written back whole.
    std::string exact = text.substr(0, whole);
    exact.resize(bound - 6, '#');
    exact += "\nEnd=1";
    ASSERT_EQ(exact.size(), bound);
    pf::Settings e(dir.Write("exact.ini", exact));
    EXPECT_TRUE(e.ReadWhole());
    EXPECT_EQ(Read(e, "End", "?"), "1");
    EXPECT_TRUE(e.WriteString("Volume", "41"));
    EXPECT_EQ(Read(e, "Volume", "?"), "41");
}

// No write makes the file larger than the store reads: the store would read only its start
// from then on and never write it again. A write that would is refused and the file stays byte
// for byte; one that keeps within the bound goes through, and a file whose last line has no line
// end keeps it so (a same-length rewrite of a file of exactly the bound stays at the bound).
TEST(Settings, NoWriteGrowsTheFilePastTheBound) {
    const std::size_t bound = pf::Settings::kMaxFileBytes;
    // The key's section with Volume=40, filled with comment lines to size bytes, ending as asked.
    auto fileOf = [](std::size_t size, bool lineEnd) {
        std::string text = "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=40\n";
        const std::string filler = "; " + std::string(97, '#') + "\n";
        while (text.size() + 2 * filler.size() <= size) text += filler;
        text += ";" + std::string(size - text.size() - 2, '#') + "\n";
        if (!lineEnd) text = text.substr(text.size() - 1) + text.substr(0, text.size() - 1);
        return text;
    };
    struct Case {
        const char* what;
        std::size_t size;
        bool lineEnd;
        const char* name;
        const char* value;
        bool written;
        const char* after;  // the value read back afterwards; null: the one written
    };
    const Case cases[] = {
        {"exactly the bound, a new value", bound, true, "NumDevices", "4", false, "absent"},
        {"exactly the bound, a longer value", bound, true, "Volume", "100", false, "40"},
        {"exactly the bound without a last line end, same length", bound, false, "Volume", "41", true,
         nullptr},
        {"14 bytes short of the bound, a line of 13", bound - 14, true, "NumDevices", "4", true, nullptr},
        {"14 bytes short of the bound, a line of 15", bound - 14, true, "NumDevices", "456", false, "absent"},
        {"far below, a value of the whole bound", 200, true, "Path", nullptr, false, "absent"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string text = fileOf(c.size, c.lineEnd);
        ASSERT_EQ(text.size(), c.size) << c.what;
        const std::string path = dir.Write("settings.ini", text);
        pf::Settings s(path);
        ASSERT_TRUE(s.ReadWhole()) << c.what;
        const std::string value = c.value ? c.value : std::string(bound, 'p');
        EXPECT_EQ(s.WriteString(c.name, value), c.written) << c.what;
        EXPECT_EQ(s.WritePassedBound(), !c.written) << c.what;
        std::ifstream in(path, std::ios::binary);
        const std::string now(std::istreambuf_iterator<char>(in), {});
        EXPECT_LE(now.size(), bound) << c.what;
        if (!c.written) {
            EXPECT_TRUE(now == text) << c.what << ": the file was rewritten";
        }
        pf::Settings again(path);
        EXPECT_TRUE(again.ReadWhole()) << c.what;
        EXPECT_EQ(Read(again, c.name, "absent"), c.after ? c.after : value) << c.what;
        EXPECT_TRUE(again.DeleteValue("Volume")) << c.what;  // shrinking still works after a refusal
    }
}

// A value is read from the file as it is now, whoever changed it and however soon after the
// last read: another store object, another program replacing the file, an editor writing it in
// place with the same length.
TEST(Settings, ChangesMadeElsewhereAreSeenAtTheNextRead) {
    TempDir dir;
    const std::string header = "[Software\\Zibo Media\\Zibo Skarvel]\n";
    std::string path = dir.Write("settings.ini", header + "Volume=40\n");
    pf::Settings game(path);
    EXPECT_EQ(Read(game, "Volume", "?"), "40");
    EXPECT_TRUE(pf::Settings(path).WriteString("Volume", "41"));
    EXPECT_EQ(Read(game, "Volume", "?"), "41");
    dir.Write("settings.ini", header + "Volume=42\n");
    EXPECT_EQ(Read(game, "Volume", "?"), "42");
    dir.Write("settings.ini", header + "Volume=43\n");
    EXPECT_EQ(Read(game, "Volume", "?"), "43");
    ASSERT_TRUE(std::filesystem::remove(path));
    EXPECT_EQ(Read(game, "Volume", "gone"), "gone");
    EXPECT_TRUE(game.WriteString("Volume", "44"));
    EXPECT_EQ(Read(pf::Settings(path), "Volume", "?"), "44");
}

TEST(Settings, UnwritableStoreFailsWritesAndReadsDefaults) {
    TempDir dir;
    std::string blocker = dir.Write("notadir", "a file where a folder should be");
    pf::Settings underFile(blocker + "/settings.ini");
    EXPECT_FALSE(underFile.WriteString("Volume", "10"));
    EXPECT_EQ(Read(underFile, "Volume", "50"), "50");

    std::filesystem::create_directories(dir / "isdir.ini");
    pf::Settings isDir(dir / "isdir.ini");
    EXPECT_FALSE(isDir.WriteString("Volume", "10"));
    EXPECT_EQ(Read(isDir, "Volume", "50"), "50");

    // A read-only file keeps its content, even for a user who could write it anyway.
    std::string ro = dir.Write("ro.ini", "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=20\n");
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    pf::Settings readOnly(ro);
    EXPECT_FALSE(readOnly.WriteString("Volume", "10"));
    EXPECT_EQ(Read(readOnly, "Volume", "50"), "20");
}

std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The settings file may be a user's that root writes (an uninstall run with sudo), carry an
// attribute or mode the player gave it: a write that replaces it keeps its owner, mode and
// extended attributes, and the write check (ProveWrite) leaves the very file in place, its
// inode, times and bytes as they were.
TEST(Settings, AReplacementKeepsTheFilesOwnerModeAndAttributesAndTheCheckKeepsTheFile) {
    TempDir dir;
    const std::string path = dir.Write("settings.ini", "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=40\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string note = "the player's note";
    const bool attributes = ::setxattr(path.c_str(), "user.skarvel.note", note.data(), note.size(), 0) == 0;
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);  // nobody's
    }
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const auto attribute = [&] {
        char value[64] = {};
        const ssize_t got = ::getxattr(path.c_str(), "user.skarvel.note", value, sizeof value);
        return got < 0 ? std::string("(none)") : std::string(value, std::size_t(got));
    };

    pf::Settings s(path);
    std::string why;
    EXPECT_TRUE(s.ProveWrite(why)) << why;
    struct stat checked;
    ASSERT_EQ(::stat(path.c_str(), &checked), 0);
    EXPECT_EQ(checked.st_ino, before.st_ino);
    EXPECT_EQ(checked.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(checked.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "the check's copy stays";

    struct Write {
        const char* what;
        std::function<bool()> write;
    } writes[] = {
        {"a value written", [&] { return s.WriteString("Volume", "41"); }},
        {"a value deleted", [&] { return s.DeleteValue("Volume"); }},
        {"a value deleted while it holds",
         [&] {
             return s.WriteString("Path", "/opt/x") &&
                    s.DeleteValueIf("Path", [](const std::string& v) { return v == "/opt/x"; });
         }},
    };
    const std::string was = dir / "was.ini";  // the file before the write, held by a second name
    for (const Write& w : writes) {
        ASSERT_EQ(::link(path.c_str(), was.c_str()), 0) << w.what;
        struct stat held;
        ASSERT_EQ(::stat(was.c_str(), &held), 0);
        ASSERT_TRUE(w.write()) << w.what;
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, held.st_ino) << w.what << ": replaced, not written in place";
        ::unlink(was.c_str());
        EXPECT_EQ(after.st_mode & 07777, 0640u) << w.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << w.what;
        EXPECT_EQ(after.st_gid, before.st_gid) << w.what;
        if (attributes) {
            EXPECT_EQ(attribute(), note) << w.what;
        }
    }
    if (!root) std::printf("[ SKIPPED  ] the owner kept: only root can give a file to another\n");
    if (!attributes) std::printf("[ SKIPPED  ] the attributes kept: this file system keeps none\n");
}

// A value judged when it is deleted, not when it was read: one another writer changed since
// stays. The section goes when that was its last value, as the blank line a write put before it.
TEST(Settings, AValueIsDeletedOnlyWhileItStillHolds) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"still the value, the last of its section", "[Other]\nA=1\n\n[K]\nV=mine\n", "[Other]\nA=1\n"},
        {"still the value, among others", "[K]\nV=mine\nW=2\n", "[K]\nW=2\n"},
        {"another value now", "[K]\nV=theirs\n", "[K]\nV=theirs\n"},
        {"not there", "[K]\nW=2\n", "[K]\nW=2\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.Write("settings.ini", "[K]\nV=mine\n");
        pf::Settings key(path, "K");
        std::string read;
        ASSERT_TRUE(key.ReadString("V", read));
        dir.Write("settings.ini", c.before);  // another program's write meanwhile
        EXPECT_TRUE(key.DeleteValueIf("V", [](const std::string& v) { return v == "mine"; })) << c.what;
        EXPECT_EQ(Text(path), c.after) << c.what;
    }
}

// Programs that write the settings at once (the launcher, an uninstall, the game) each read,
// change and replace the whole file: none of their values may be lost to another's replacement.
TEST(Settings, WritersAtOnceLoseNoValue) {
    TempDir dir;
    const std::string path = dir / "settings.ini";
    constexpr int kWriters = 4, kValues = 12;
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        children[w] = ::fork();
        if (children[w] == 0) {
            bool ok = true;
            for (int v = 0; v < kValues; ++v)
                ok = pf::Settings(path).WriteString("W" + std::to_string(w) + "V" + std::to_string(v), "1") &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (const pid_t child : children) {
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> names = pf::Settings(path).ValueNames();
    EXPECT_EQ(names.size(), std::size_t(kWriters * kValues)) << Text(path);
}

// A program that takes no lock (an editor, a script) writes the file while a write of the store is
// about to put its own in place: held there, the other program's value was lost every time, the
// store's file renamed over it. Whether that program replaced the file or wrote it in place, the
// store finds, once its file stands, that it displaced another than the one it read, puts that
// one back and makes its change again: both values stay.
TEST(Settings, AProgramThatTakesNoLockLosesNoValueToAWriteAtTheSameMoment) {
    const struct {
        const char* what;
        bool inPlace;
    } cases[] = {{"the file replaced", false}, {"the file written in place", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Write("settings.ini", "[K]\nA=1\n");
        bool held = false;
        const traced::Traced run =
            traced::Trace([&] { return pf::Settings(path, "K").WriteString("Mine", "1") ? 0 : 1; },
                          [&](pid_t child, const __ptrace_syscall_info& call) {
                              const long nr = long(call.entry.nr);
                              if (held ||
                                  (nr != SYS_renameat && nr != SYS_renameat2
#ifdef SYS_rename
                                   && nr != SYS_rename
#endif
                                   ) ||
                                  !traced::Names(child, call, "settings.ini"))
                                  return true;
                              held = true;
                              const std::string theirs = "[K]\nA=1\nTheirs=1\n";
                              if (c.inPlace) {
                                  std::ofstream(path, std::ios::trunc) << theirs;
                              } else {
                                  dir.Write("theirs.tmp", theirs);
                                  std::filesystem::rename(dir / "theirs.tmp", path);
                              }
                              return true;
                          });
        if (!run.traced) GTEST_SKIP() << "this system lets no process trace another";
        ASSERT_TRUE(run.read);
        ASSERT_TRUE(held) << "the write never put its file in place";
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Text(path), "[K]\nA=1\nTheirs=1\nMine=1\n");
    }
}

// A settings file in the player's own folder that a run under sudo left to root: a replacement
// must keep the file's owner and group, which only root can give away, so every write of the
// player's failed while the check before a write said it could be written. It now says so too, as
// of a folder the player may not write, and agrees with the write where the player may.
TEST(Settings, AFileThePlayerCannotGiveItsOwnerIsNotCountedWritable) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    constexpr uid_t kPlayer = 65534;
    constexpr gid_t kPlayersGroup = 65534;
    const struct {
        const char* what;
        uid_t owner;
        gid_t group;
        uid_t folderOwner;
        bool writable;
    } cases[] = {
        {"the player's own file", kPlayer, kPlayersGroup, kPlayer, true},
        {"a file left to root", 0, 0, kPlayer, false},
        {"the player's file in a group of root's", kPlayer, 0, kPlayer, false},
        {"the player's file in a folder of root's", kPlayer, kPlayersGroup, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        const std::string text = "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=40\n";
        const std::string path = dir.Write("home/settings.ini", text);
        ASSERT_EQ(::chown((dir / "home").c_str(), c.folderOwner, c.folderOwner == 0 ? 0 : kPlayersGroup), 0);
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kPlayersGroup) != 0 || ::setuid(kPlayer) != 0)
                ::_exit(99);
            pf::Settings s(path);
            std::string why;
            const bool can = s.CanWrite(), tried = s.ProveWrite(why), wrote = s.WriteString("Volume", "41");
            ::_exit((can ? 1 : 0) | (tried ? 2 : 0) | (wrote ? 4 : 0));
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 99) << "could not become the player";
        EXPECT_EQ((WEXITSTATUS(status) & 1) != 0, c.writable) << "CanWrite";
        EXPECT_EQ((WEXITSTATUS(status) & 2) != 0, c.writable) << "the write proved";
        EXPECT_EQ((WEXITSTATUS(status) & 4) != 0, c.writable) << "the write";
        if (!c.writable) {
            EXPECT_EQ(Text(path), text);
        }
    }
}

TEST(Settings, DefaultPathFollowsTheEnvironment) {
    const char* saved = std::getenv("SKARVEL_SETTINGS");
    std::string keep = saved ? saved : "";
    ::unsetenv("SKARVEL_SETTINGS");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(pf::Settings::DefaultPath(), "/cfg/skarvel/settings.ini");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(pf::Settings::DefaultPath(), "/home/u/.config/skarvel/settings.ini");
    ::setenv("SKARVEL_SETTINGS", "/x/s.ini", 1);
    EXPECT_EQ(pf::Settings::DefaultPath(), "/x/s.ini");
    if (saved)
        ::setenv("SKARVEL_SETTINGS", keep.c_str(), 1);
    else
        ::unsetenv("SKARVEL_SETTINGS");
}

}  // namespace
