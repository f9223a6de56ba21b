// The set-up and uninstall helpers' work: the copy, the manifest, the settings, and an uninstall
// that never leaves the install folder, whatever the manifest says.
#include "../support/TracedSteps.h"
#include "LauncherFakes.h"
#include "launcher/InstallJournal.h"
#include "launcher/Installer.h"
#include "launcher/LauncherStrings.h"
#include "launcher/RuntimeBundle.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

using namespace launchertest;

class Installer : public LauncherFolder {
protected:
    void SetUp() override {
        LauncherFolder::SetUp();
        WriteGame(disc / "_kvr", "0.1.4.5");
        ::chmod((disc / "_kvr").c_str(), 0755);
        std::ofstream(disc / "_iuninst") << "uninstaller";
        std::ofstream(disc / "ReadmeUS.txt") << "read me";
        fs::create_directories(disc / "GameTracks" / "Images");
        std::ofstream(disc / "GameTracks" / "ring.trk") << "track";
        std::ofstream(disc / "GameTracks" / "Images" / "ring.tga") << "picture";
        // The launcher's own files stay on the disc.
        std::ofstream(disc / "Porvex") << "launcher";
        std::ofstream(disc / "libdsetup.so") << "check";
        fs::create_directories(disc / "redist");
        std::ofstream(disc / "redist" / "libSDL2-2.0.so.0") << "bundle";
        WriteList({});
    }
    // The disc's list as the build writes it: the game's files, the launcher's own, and more.
    void WriteList(const std::vector<std::string>& more) {
        std::ofstream list(disc / porvex::kDiscListName);
        list << porvex::kDiscListHeader << "\n";
        for (const char* name : {"GameTracks/Images/ring.tga", "GameTracks/ring.trk", "ReadmeUS.txt",
                                 "_iuninst", "_kvr", "resource.cfg"})
            list << name << "\n";
        for (const std::string& name : more) list << name << "\n";
    }
    std::string Text(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    porvex::InstallResult Install(const fs::path& install) {
        return porvex::InstallFromDisc(disc.string(), install.string(), settings);
    }
    porvex::UninstallResult Uninstall(const fs::path& install) {
        return porvex::UninstallFromManifest((install / porvex::kManifestName).string(), settings);
    }
    // Every entry below folder with its bytes (a link: where it leads).
    std::map<std::string, std::string> Contents(const fs::path& folder) {
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(folder)) {
            std::string& v = out[e.path().lexically_relative(folder).string()];
            if (e.is_symlink())
                v = "-> " + fs::read_symlink(e.path()).string();
            else if (!e.is_directory())
                v = Text(e.path());
        }
        return out;
    }
    std::vector<std::string> Files(const fs::path& folder) {
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(folder))
            if (!e.is_directory()) out.push_back(e.path().lexically_relative(folder).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(Installer, InstallCopiesTheGameAndRecordsItsUninstall) {
    // A long folder name with blanks.
    const fs::path install = root / ("Zibo Skarvel " + std::string(150, 'z')) / std::string(150, 'y');
    const porvex::InstallResult r = porvex::InstallFromDisc(disc.string(), install.string(), settings);
    ASSERT_TRUE(r.ok) << r.message;
    const std::vector<std::string> expected = {"GameTracks/Images/ring.tga",
                                               "GameTracks/ring.trk",
                                               "ReadmeUS.txt",
                                               "_iuninst",
                                               "_kvr",
                                               "resource.cfg"};
    EXPECT_EQ(r.copied, expected);
    std::vector<std::string> withManifest = expected;
    withManifest.push_back("Uninst.isu");
    std::sort(withManifest.begin(), withManifest.end());
    EXPECT_EQ(Files(install), withManifest);
    struct stat st;
    ASSERT_EQ(::stat((install / "_kvr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    std::string path, command;
    EXPECT_TRUE(pf::Settings(settings).ReadString("Path", path));
    EXPECT_EQ(path, install.string());
    EXPECT_TRUE(pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, command));
    const auto argv = porvex::SplitCommand(command);
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv,
              (std::vector<std::string>{(install / "_iuninst").string(), (install / "Uninst.isu").string()}));
}

TEST_F(Installer, DiscWithoutTheGameInstallsNothing) {
    fs::remove(disc / "_kvr");
    const fs::path install = root / "install";
    const porvex::InstallResult r = porvex::InstallFromDisc(disc.string(), install.string(), settings);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "the disc folder " + disc.string() + " holds no game (_kvr is missing): nothing was installed");
    EXPECT_FALSE(fs::exists(install));
    EXPECT_FALSE(fs::exists(settings));
}

TEST_F(Installer, UninstallKeepsWhatThePlayerSaved) {
    const fs::path install = root / "install";
    ASSERT_TRUE(porvex::InstallFromDisc(disc.string(), install.string(), settings).ok);
    pf::Settings(settings).WriteString("Campaign_Progress", "7");
    fs::create_directories(install / "SavedTracks" / "Images");
    std::ofstream(install / "SavedTracks" / "mine.trk") << "mine";
    std::ofstream(install / "GameTracks" / "extra.trk") << "the player's own, beside the shipped ones";
    std::ofstream(install / "ZANK.usr") << "made by the game as it ran";

    const porvex::UninstallResult r =
        porvex::UninstallFromManifest((install / "Uninst.isu").string(), settings);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Files(install), (std::vector<std::string>{"GameTracks/extra.trk", "SavedTracks/mine.trk"}));
    EXPECT_FALSE(fs::exists(install / "GameTracks" / "Images"));
    std::string value;
    EXPECT_FALSE(pf::Settings(settings).ReadString("Path", value));
    EXPECT_FALSE(pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, value));
    EXPECT_TRUE(pf::Settings(settings).ReadString("Campaign_Progress", value));

    // Nothing saved: the install folder goes too.
    const fs::path clean = root / "clean";
    ASSERT_TRUE(porvex::InstallFromDisc(disc.string(), clean.string(), settings).ok);
    EXPECT_TRUE(porvex::UninstallFromManifest((clean / "Uninst.isu").string(), settings).ok);
    EXPECT_FALSE(fs::exists(clean));
}

TEST_F(Installer, HandEditedManifestRemovesNothingOutsideTheInstallFolder) {
    const fs::path install = root / "install";
    ASSERT_TRUE(porvex::InstallFromDisc(disc.string(), install.string(), settings).ok);
    const fs::path outside = root / "outside";
    fs::create_directories(outside / "deep");
    for (const char* name : {"victim.txt", "deep/victim.txt"}) std::ofstream(outside / name) << "keep";
    fs::create_symlink(outside, install / "link");  // a folder link leading out
    fs::create_symlink(outside / "victim.txt", install / "file-link");
    fs::create_symlink(outside / "victim.txt",
                       install / "app.log");  // a file the game makes: only the link goes
    {
        std::ofstream manifest(install / "Uninst.isu", std::ios::app);
        for (const std::string& line :
             {(outside / "victim.txt").string(), std::string("../outside/victim.txt"),
              std::string("GameTracks/../../outside/deep/victim.txt"), std::string("link/victim.txt"),
              std::string("link/deep/victim.txt"), std::string("file-link"), std::string("link")})
            manifest << porvex::kManifestCopied << " 4 00000000\t" << line << "\n";
    }
    const porvex::UninstallResult r =
        porvex::UninstallFromManifest((install / "Uninst.isu").string(), settings);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.refused.size(), 5u) << r.message;
    for (const std::string& refused : r.refused)
        EXPECT_NE(refused.find("outside the install folder"), std::string::npos);
    EXPECT_TRUE(fs::exists(outside / "victim.txt"));
    EXPECT_TRUE(fs::exists(outside / "deep" / "victim.txt"));
    // A link holds nothing that was copied: it stays, and so does what it leads to.
    EXPECT_TRUE(fs::is_symlink(install / "file-link"));
    EXPECT_TRUE(fs::is_symlink(install / "link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(install / "app.log")));
    EXPECT_FALSE(fs::exists(install / "_kvr"));

    // Not a manifest at all: nothing happens.
    std::ofstream(outside / "list") << "victim.txt\n";
    EXPECT_FALSE(porvex::UninstallFromManifest((outside / "list").string(), settings).ok);
    EXPECT_TRUE(fs::exists(outside / "victim.txt"));
}

TEST_F(Installer, InstallTakesOnlyWhatTheDiscListsAndKeepsWhatThePlayerChanged) {
    // A game run in the disc folder left its working copy, a log and a screenshot there.
    fs::create_directories(disc / "SavedTracks");
    std::ofstream(disc / "SavedTracks" / "AutoSaved.trk") << "the disc's working copy";
    std::ofstream(disc / "IO1.log") << "log";
    std::ofstream(disc / "shot-1.png") << "png";
    const fs::path install = root / "install";
    porvex::InstallResult r = Install(install);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Files(install),
              (std::vector<std::string>{"GameTracks/Images/ring.tga", "GameTracks/ring.trk", "ReadmeUS.txt",
                                        "Uninst.isu", "_iuninst", "_kvr", "resource.cfg"}));

    // The player changes a shipped track and saves one of their own; a reinstall keeps both and
    // says so, and so does the uninstall.
    std::ofstream(install / "GameTracks" / "ring.trk") << "the player's ring";
    fs::create_directories(install / "SavedTracks");
    std::ofstream(install / "SavedTracks" / "AutoSaved.trk") << "the player's working copy";
    std::ofstream(install / "_kvr", std::ios::app);  // opened, not changed: still ours
    fs::remove(install / "ReadmeUS.txt");
    r = Install(install);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.kept, std::vector<std::string>{"GameTracks/ring.trk"});
    EXPECT_NE(r.message.find("kept 1 file changed"), std::string::npos) << r.message;
    EXPECT_EQ(Text(install / "GameTracks" / "ring.trk"), "the player's ring");
    EXPECT_EQ(Text(install / "ReadmeUS.txt"), "read me");
    EXPECT_EQ(Text(install / "SavedTracks" / "AutoSaved.trk"), "the player's working copy");

    const porvex::UninstallResult u = Uninstall(install);
    EXPECT_TRUE(u.ok) << u.message;
    EXPECT_EQ(Files(install), (std::vector<std::string>{"GameTracks/ring.trk", "SavedTracks/AutoSaved.trk"}));
    EXPECT_EQ(Text(install / "GameTracks" / "ring.trk"), "the player's ring");
}

TEST_F(Installer, EmptyFilesInstallAndAFailedInstallLeavesNothingBehind) {
    fs::create_directories(disc / "GameTracks");
    std::ofstream(disc / "GameTracks" / "empty.trk");
    std::ofstream(disc / "zz empty.dat");
    WriteList({"GameTracks/empty.trk", "zz empty.dat"});
    const fs::path install = root / "install";
    const porvex::InstallResult r = Install(install);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(fs::is_regular_file(install / "GameTracks" / "empty.trk"));
    EXPECT_EQ(fs::file_size(install / "zz empty.dat"), 0u);
    EXPECT_TRUE(Uninstall(install).ok);
    EXPECT_FALSE(fs::exists(install));
    fs::remove(settings);

    // A listed file missing from the disc: found before anything is copied; a listed file whose
    // folder cannot be made in the install folder (a file stands there): found after the first
    // files were copied. Either way nothing stays: no files, no folders, no manifest, no settings.
    struct Case {
        const char* listed;
        const char* blocker;  // a file planted in the install folder first, or null
        const char* says;
    } cases[] = {
        {"zz/missing.dat", nullptr, "zz/missing.dat is missing from the disc folder"},
        {"zz empty.dat/under", nullptr, "is missing from the disc folder"},
        {"zz/late.dat", "zz", "cannot write zz/late.dat into the install folder"},
    };
    for (const Case& c : cases) {
        fs::create_directories(disc / "zz");
        std::ofstream(disc / "zz" / "late.dat") << "late";
        WriteList({"GameTracks/empty.trk", c.listed});
        const fs::path fresh = root / "deep" / "fresh";
        if (c.blocker) {
            fs::create_directories(fresh);
            std::ofstream(fresh / c.blocker) << "somebody's";
        }
        const porvex::InstallResult failed = Install(fresh);
        EXPECT_FALSE(failed.ok) << c.listed;
        EXPECT_NE(failed.message.find(c.says), std::string::npos) << failed.message;
        EXPECT_NE(failed.message.find("nothing was installed"), std::string::npos) << failed.message;
        if (c.blocker) {
            EXPECT_EQ(Files(fresh), std::vector<std::string>{c.blocker});
            fs::remove_all(root / "deep");
        }
        EXPECT_FALSE(fs::exists(root / "deep")) << c.listed;
        EXPECT_FALSE(fs::exists(settings)) << c.listed;
    }
}

TEST_F(Installer, LinksNeverCarryAnInstallOutOfItsFolders) {
    const fs::path outside = root / "O";
    fs::create_directories(outside);
    std::ofstream(outside / "victim") << "not the game's";
    const fs::path install = root / "install";
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool ok;
        const char* says;
    } cases[] = {
        {"a disc file leading out of the disc",
         [&] {
             fs::create_symlink("../O/victim", disc / "readme.txt");
             WriteList({"readme.txt"});
         },
         false, "readme.txt on the disc is a link leading out of the disc folder"},
        {"a disc folder leading out of the disc",
         [&] {
             fs::create_symlink("../O", disc / "More");
             WriteList({"More/victim"});
         },
         false, "More/victim on the disc is a link leading out"},
        {"a sub-folder of the install folder leading out",
         [&] {
             fs::create_directories(install);
             fs::create_symlink("../O", install / "GameTracks");
         },
         false, "cannot write GameTracks/Images/ring.tga into the install folder (GameTracks: is a link)"},
        {"a file of the install folder leading out",
         [&] {
             fs::create_directories(install);
             fs::create_symlink("../O/victim", install / "ReadmeUS.txt");
         },
         false, "ReadmeUS.txt in the install folder is a link"},
        {"a leftover temporary name leading out",
         [&] {
             fs::create_directories(install);
             fs::create_symlink("../O/victim", install / ".resource.cfg.part");
         },
         true, "installed"},
        {"the manifest leading out",
         [&] {
             fs::create_directories(install);
             fs::create_symlink("../O/victim", install / "Uninst.isu");
         },
         false, "Uninst.isu is a link"},
    };
    for (const Case& c : cases) {
        fs::remove_all(install);
        fs::remove(disc / "readme.txt");
        fs::remove(disc / "More");
        WriteList({});
        c.plant();
        const porvex::InstallResult r = Install(install);
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.what << ": " << r.message;
        EXPECT_EQ(Files(outside), std::vector<std::string>{"victim"}) << c.what;
        EXPECT_EQ(Text(outside / "victim"), "not the game's") << c.what;
        if (!c.ok && fs::exists(install))
            for (const std::string& f : Files(install)) {
                EXPECT_TRUE(fs::is_symlink(install / f)) << c.what << ": " << f << " stayed";
            }
    }

    // A link inside the disc that stays inside installs as a file under its own name.
    fs::remove_all(install);
    fs::remove(disc / "readme.txt");
    fs::remove(disc / "More");
    std::ofstream(disc / "lib.so.1") << "library";
    fs::create_symlink("lib.so.1", disc / "lib.so");
    WriteList({"lib.so", "lib.so.1"});
    const porvex::InstallResult r = Install(install);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(install / "lib.so")));
    EXPECT_EQ(Text(install / "lib.so"), "library");
    EXPECT_EQ(Text(install / "lib.so.1"), "library");
}

// The disc's list may not name the installer's own scratch names (the install would put one
// file's bytes in another's place) nor anything among the player's tracks.
TEST_F(Installer, ADiscListNamingTheInstallersOwnNamesOrThePlayersTracksIsRefused) {
    struct Case {
        std::vector<std::string> listed;
        const char* says;
    } cases[] = {
        {{"ReadmeUS.txt", ".ReadmeUS.txt.part"}, "a name the installer keeps for its own work"},
        {{".Uninst.isu.journal"}, "a name the installer keeps for its own work"},
        {{".Uninst.isu.lock"}, "a name the installer keeps for its own work"},
        {{"GameTracks/.ring.trk.was"}, "a name the installer keeps for its own work"},
        // In any letter case: an install folder may lie where names are found case-blind.
        {{".uninst.isu.journal"}, "a name the installer keeps for its own work"},
        {{".UNINST.ISU.LOCK"}, "a name the installer keeps for its own work"},
        {{"uninst.isu"}, "a name the installer keeps for its own work"},
        {{"GameTracks/.ring.trk.WAS3"}, "a name the installer keeps for its own work"},
        {{"ReadmeUS.txt", ".ReadmeUS.txt.Part"}, "a name the installer keeps for its own work"},
        {{".x.was12"}, "a name the installer keeps for its own work"},
        {{".sub.part/file"}, "a name the installer keeps for its own work"},
        {{"SavedTracks/mine.trk"}, "in the folder of the player's saved tracks"},
        {{"savedtracks/Images/mine.tga"}, "in the folder of the player's saved tracks"},
    };
    const fs::path install = root / "install";
    for (const Case& c : cases) {
        for (const std::string& name : c.listed) {
            fs::create_directories((disc / name).parent_path());
            std::ofstream(disc / name) << "bytes of " << name;
        }
        WriteList(c.listed);
        const porvex::InstallResult r = Install(install);
        EXPECT_FALSE(r.ok) << c.listed.back();
        EXPECT_EQ(r.message, std::string(porvex::kDiscListName) + " names \"" + c.listed.back() + "\", " +
                                 c.says + ": nothing was installed");
        EXPECT_FALSE(fs::exists(install)) << c.listed.back();
    }
}

// One install or uninstall at a time in a folder: one that finds another running says so and
// changes nothing, not even the journal of a stopped one, which only the lock's holder may take.
TEST_F(Installer, AnInstallOrUninstallFindingAnotherRunningChangesNothing) {
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    std::ofstream(install / ".extra.part") << "staged";
    std::ofstream(install / porvex::kJournalName) << porvex::kJournalHeader << "\nstage\textra\n";
    // The settings file itself stays, not only its bytes: a user's file (when root runs this),
    // its mode and an attribute the player gave it.
    ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(settings.c_str(), 65534, 65534), 0);
    }
    const bool attribute = ::setxattr(settings.c_str(), "user.skarvel.note", "kept", 4, 0) == 0;
    struct stat settingsWas;
    ASSERT_EQ(::stat(settings.c_str(), &settingsWas), 0);
    {
        const porvex::UniqueFd folder = porvex::OpenFolder(install.string());
        porvex::FolderLock other;
        std::string error;
        ASSERT_EQ(other.Take(folder.Get(), porvex::kLockName, error), porvex::FolderLock::State::Held)
            << error;
        const auto before = Contents(install);
        const std::string settingsBefore = Text(settings);
        const porvex::InstallResult r = Install(install);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "another install or uninstall is running in " + install.string() +
                                 ": nothing was installed");
        const porvex::UninstallResult u = Uninstall(install);
        EXPECT_FALSE(u.ok);
        EXPECT_EQ(u.message,
                  "another install or uninstall is running in " + install.string() + ": nothing was removed");
        EXPECT_EQ(Contents(install), before);
        EXPECT_EQ(Text(settings), settingsBefore);
        struct stat now;
        ASSERT_EQ(::stat(settings.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, settingsWas.st_ino) << "the settings file was replaced";
        EXPECT_EQ(now.st_uid, settingsWas.st_uid);
        EXPECT_EQ(now.st_mode, settingsWas.st_mode);
        char value[8] = {};
        if (attribute) {
            EXPECT_EQ(::getxattr(settings.c_str(), "user.skarvel.note", value, sizeof value), 4);
        }
    }
    // Its holder gone (as when killed), the lock is free: the stopped install is taken back.
    ASSERT_TRUE(Install(install).ok);
    EXPECT_FALSE(fs::exists(install / ".extra.part"));
}

// Two reinstalls started at once (the launcher's and one run by hand), each replacing what the
// last one put: each either installs or says the other runs, and the folder holds the disc's game.
TEST_F(Installer, TwoReinstallsStartedAtOnceLeaveTheGameWhole) {
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    for (int trial = 0; trial < 6; ++trial) {
        for (const char* name : {"ReadmeUS.txt", "GameTracks/ring.trk", "_iuninst"})
            std::ofstream(disc / name) << "trial " << trial << " " << name;
        // Both start when the pipe closes.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        pid_t children[2];
        for (pid_t& child : children)
            if ((child = ::fork()) == 0) {
                ::close(start[1]);
                char byte;
                while (::read(start[0], &byte, 1) > 0) {
                }
                const porvex::InstallResult r = Install(install);
                ::_exit(r.ok                                                                 ? 0
                        : r.message.rfind("another install or uninstall is running", 0) == 0 ? 1
                                                                                             : 2);
            }
        ::close(start[0]);
        ::close(start[1]);
        int installed = 0;
        for (const pid_t child : children) {
            int status = -1;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "trial " << trial;
            installed += WEXITSTATUS(status) == 0;
        }
        EXPECT_GE(installed, 1) << "trial " << trial;
        for (const char* name : {"ReadmeUS.txt", "GameTracks/ring.trk", "_iuninst", "_kvr"})
            EXPECT_EQ(Text(install / name), Text(disc / name)) << "trial " << trial;
        EXPECT_EQ(Files(install), (std::vector<std::string>{
                                      "GameTracks/Images/ring.tga", "GameTracks/ring.trk", "ReadmeUS.txt",
                                      "Uninst.isu", "_iuninst", "_kvr", "resource.cfg"}))
            << "trial " << trial;
    }
}

TEST_F(Installer, UninstallRefusesAManifestThatIsALink) {
    // Another folder with a manifest of its own shape: the link in the install folder must not
    // make the uninstall work there.
    const fs::path other = root / "other";
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(other).ok);
    ASSERT_TRUE(Install(install).ok);
    fs::remove(install / "Uninst.isu");
    fs::create_symlink(other / "Uninst.isu", install / "Uninst.isu");
    const porvex::UninstallResult u = Uninstall(install);
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.message,
              (install / "Uninst.isu").string() + " is a link, not an install manifest: nothing was removed");
    EXPECT_TRUE(fs::exists(other / "_kvr"));
    EXPECT_TRUE(fs::exists(install / "_kvr"));
}

TEST_F(Installer, UninstallRemovesOnlyTheGameFilesTheInstallLeftToTheGame) {
    const fs::path install = root / "install";
    fs::create_directories(install);
    std::ofstream(install / "data.log") << "somebody's data, there before the game";
    ASSERT_TRUE(Install(install).ok);
    std::ofstream(install / "app.log") << "the game's log";
    std::ofstream(install / "ZANK.usr") << "the game's user list";
    // A reinstall over it keeps the game's own files listed, and the other file unlisted.
    ASSERT_TRUE(Install(install).ok);
    EXPECT_TRUE(Uninstall(install).ok);
    EXPECT_EQ(Files(install), std::vector<std::string>{"data.log"});
}

TEST_F(Installer, ManifestsOfEarlierBuildsStillUninstall) {
    // One path a line, no fingerprints: what was changed after the manifest was written stays.
    const fs::path install = root / "install";
    fs::create_directories(install / "GameTracks");
    for (const char* name : {"_kvr", "GameTracks/ring.trk", "app.log"})
        std::ofstream(install / name) << "old";
    std::ofstream(install / "Uninst.isu")
        << porvex::kManifestHeaderV1 << "\n_kvr\nGameTracks/ring.trk\napp.log\n";
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"_kvr", "GameTracks/ring.trk"}) fs::last_write_time(install / name, past);
    fs::last_write_time(install / "Uninst.isu", past + std::chrono::minutes(1));
    std::ofstream(install / "GameTracks" / "ring.trk") << ", changed by the player";
    EXPECT_TRUE(Uninstall(install).ok);
    EXPECT_EQ(Files(install), std::vector<std::string>{"GameTracks/ring.trk"});
}

// The installer's own files go only as the uninstall's last steps, whatever a manifest says: a
// line naming the lock (which would let a reinstall in while this uninstall runs), the journal,
// the manifest or a temporary name, in any letter case or reached through a folder link, is
// refused, and its file stays.
TEST_F(Installer, ManifestLinesNamingTheInstallersOwnFilesAreRefused) {
    const auto copied = [](const std::string& path) {
        return std::string(porvex::kManifestCopied) + " 0 00000000\t" + path + "\n";
    };
    struct Case {
        std::string line;
        const char* file;  // what stands at the name, left as it is
        const char* says;
    } cases[] = {
        {copied(".Uninst.isu.lock"), nullptr,
         ".Uninst.isu.lock: a name the installer keeps for its own work"},
        {copied(".uninst.isu.LOCK"), ".uninst.isu.LOCK", "a name the installer keeps for its own work"},
        {copied(".Uninst.isu.journal"), nullptr, "a name the installer keeps for its own work"},
        {copied("UNINST.ISU"), "UNINST.ISU", "UNINST.ISU: a name the installer keeps for its own work"},
        {copied("Uninst.isu"), nullptr, "Uninst.isu: a name the installer keeps for its own work"},
        {copied("GameTracks/.ring.trk.Part"), "GameTracks/.ring.trk.Part", "a name the installer keeps"},
        {copied("GameTracks/.ring.trk.was7"), "GameTracks/.ring.trk.was7", "a name the installer keeps"},
        {"made\truntime/Uninst.isu\n", nullptr,
         "runtime/Uninst.isu: leads to Uninst.isu: a name the installer keeps"},
    };
    for (const Case& c : cases) {
        const fs::path install = root / "install";
        fs::remove_all(install);
        ASSERT_TRUE(Install(install).ok);
        if (c.file) std::ofstream(install / c.file);  // empty: size 0, as the line says
        if (c.line.rfind("made", 0) == 0) fs::create_directory_symlink(".", install / "runtime");
        std::ofstream(install / porvex::kManifestName, std::ios::app) << c.line;
        const porvex::UninstallResult u = Uninstall(install);
        EXPECT_FALSE(u.ok) << c.line << u.message;
        std::string refused;
        for (const std::string& r : u.refused) refused += r + "\n";
        EXPECT_NE(refused.find(c.says), std::string::npos) << c.line << refused;
        if (c.file) {
            EXPECT_TRUE(fs::exists(install / c.file)) << c.line;
        }
        EXPECT_TRUE(fs::exists(install / porvex::kManifestName)) << c.line;
    }
}

// Install and uninstall leave the settings as they were before: the values they wrote go, and
// with them the sections they made, even when emptied (no "[...\Uninstall]" left behind); the
// player's values stay. The uninstall counts what it kept as a player reads it.
TEST_F(Installer, InstallAndUninstallLeaveTheSettingsAsTheyWere) {
    const std::string before[] = {
        "",
        "[Somebody]\nKept=1\n",
        "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=40\n",
    };
    const fs::path install = root / "install";
    for (const std::string& text : before) {
        std::ofstream(settings, std::ios::trunc) << text;
        ASSERT_TRUE(Install(install).ok) << text;
        std::ofstream(install / "ReadmeUS.txt") << "the player's notes";
        const porvex::UninstallResult u = Uninstall(install);
        EXPECT_TRUE(u.ok) << u.message;
        EXPECT_EQ(u.message,
                  "removed 5 files from " + install.string() + "; kept 1 file changed since the install");
        EXPECT_EQ(Text(settings), text);
        fs::remove_all(install);
    }
}

}  // namespace

namespace {

using namespace launchertest;

// The file size limit of this process while it lives: a write past it fails (EFBIG) instead of
// ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &m_was);
        const rlimit limit{bytes, m_was.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_was);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_was{};
    void (*m_handler)(int);
};

// Whether a system call removes or renames a file or a folder.
bool RemovesOrRenames(long call) {
    switch (call) {
#ifdef SYS_unlink
    case SYS_unlink:
    case SYS_rmdir:
    case SYS_rename:
#endif
    case SYS_unlinkat:
    case SYS_renameat:
    case SYS_renameat2: return true;
    default: return false;
    }
}

class InstallerStopped : public Installer {
protected:
    // How a run of work in a process of its own, stopped at a removal or rename, ended.
    struct Run {
        bool stopped = false;  // killed as it was about to take its step-th removal or rename
        int steps = 0;         // the removals and renames it made (or was about to make)
        int status = -1;       // its exit status when it ran to its end
    };
    using Traced = traced::Traced;
    using Verdict = traced::Verdict;
    static Traced Trace(const std::function<int()>& work, const traced::Entered& entered) {
        return traced::Trace(work, entered);
    }

    static bool CanFailCalls() { return traced::CanFailCalls(); }

    // Runs work in a child process traced by this one, and kills it as it enters its step-th
    // system call that removes or renames (the call is never made); with between, holds it there
    // while between runs instead, and lets it go on. ptrace unusable here: the test is skipped
    // (*usable false).
    Run StopAtStep(int step, const std::function<int()>& work, bool* usable,
                   const std::function<void()>& between = {}) {
        Run run;
        const Traced traced = Trace(work, [&](pid_t, const __ptrace_syscall_info& call) {
            if (!RemovesOrRenames(long(call.entry.nr)) || ++run.steps != step) return true;
            if (!between) return false;
            between();
            return true;
        });
        *usable = traced.traced && traced.read;
        run.stopped = traced.killed;
        run.status = traced.status;
        return run;
    }

    // How far a stopped install got, from the journal it left.
    std::string Reached(const fs::path& install) {
        const fs::path journal = install / ".Uninst.isu.journal";
        if (!fs::exists(journal)) return "no journal";
        const std::string text = Text(journal);
        if (text.find("\ncommit\n") != std::string::npos) return "committed";
        const std::size_t place = text.find("\nplace ");
        if (place != std::string::npos && text.find("\tUninst.isu\n", place) != std::string::npos)
            return "manifest placed";
        if (place != std::string::npos) return "placing";
        return text.find("\nstage\t") != std::string::npos ? "staging" : "begun";
    }
};

// A reinstall stopped at any moment: the file size limit ends it at its first write that starts
// past the limit, or cuts short the write that crosses it (which the install sees, and takes
// itself back). Stopped at the start of every line of its journal, and a byte into every other
// one: whatever
// it left, the next install leaves the new game whole, and the uninstall leaves only the
// player's track: nothing of the stopped run stays, nothing of the game counts as the player's.
TEST_F(InstallerStopped, AReinstallStoppedAtAnyMomentIsFinishedOrTakenBackByTheNextRun) {
    // Files of long names: the journal outgrows the manifest, so that stops fall while the
    // files are put in place too, not only while the manifest is written.
    std::vector<std::string> extra;
    for (char c = 'a'; c < 'i'; ++c) extra.push_back("Extra/" + std::string(100, c) + ".dat");
    fs::create_directories(disc / "Extra");
    for (const std::string& name : extra) std::ofstream(disc / name) << "old";
    WriteList(extra);
    // The settings are the reinstall's last write, and its largest: they name the install folder
    // three times, and its path is long. They start empty, so that the install's real write of
    // them up front (their own bytes) fits below every stop.
    const fs::path install = root / std::string(250, 'i') / std::string(250, 'j') / std::string(250, 'k') /
                             std::string(250, 'l') / "install";
    ASSERT_TRUE(Install(install).ok);
    fs::create_directories(install / "SavedTracks");
    std::ofstream(install / "SavedTracks" / "mine.trk") << "the player's track";
    std::ofstream(settings, std::ios::trunc).flush();
    const fs::path pristine = root / "pristine";
    fs::copy(install, pristine, fs::copy_options::recursive);
    fs::copy_file(settings, root / "settings.pristine");
    for (const std::string& name : extra) std::ofstream(disc / name) << "new";
    for (const char* name : {"ReadmeUS.txt", "GameTracks/ring.trk", "_iuninst"})
        std::ofstream(disc / name) << "new " << name;
    ASSERT_TRUE(Install(install).ok);
    const auto whole = Contents(install);
    const std::string wholeSettings = Text(settings);

    // The reinstall from the pristine folder, stopped at the limit in a process of its own.
    auto stopAt = [&](rlim_t limit) {
        fs::remove_all(install);
        fs::copy(pristine, install, fs::copy_options::recursive);
        fs::copy_file(root / "settings.pristine", settings, fs::copy_options::overwrite_existing);
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit noCore{0, 0}, size{limit, limit};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::_exit(Install(install).ok ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        return status;
    };
    // Stopped as it writes the settings, it has written its whole journal: where its lines start.
    const rlim_t atSettings = wholeSettings.size() - 1;
    ASSERT_TRUE(WIFSIGNALED(stopAt(atSettings)));
    const std::string journal = Text(install / ".Uninst.isu.journal");
    ASSERT_NE(journal.find("\ncommit\n"), std::string::npos) << journal;
    std::vector<rlim_t> limits;
    for (std::size_t at = journal.find('\n') + 1, line = 0; at < journal.size();
         at = journal.find('\n', at) + 1, ++line) {
        limits.push_back(at);
        if (line % 2) limits.push_back(at + 1);
    }
    limits.push_back(atSettings);

    std::set<std::string> reached;
    for (std::size_t i = 0; i < limits.size() && !HasFailure(); ++i) {
        const int status = stopAt(limits[i]);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not stopped at " << limits[i];
        if (WIFSIGNALED(status)) reached.insert(Reached(install));
        if (i % 2 == 0) {
            const porvex::InstallResult r = Install(install);
            ASSERT_TRUE(r.ok) << "stopped at " << limits[i] << ": " << r.message;
            EXPECT_EQ(Contents(install), whole) << "stopped at " << limits[i];
            EXPECT_EQ(Text(settings), wholeSettings) << "stopped at " << limits[i];
        } else {
            const porvex::UninstallResult u = Uninstall(install);
            EXPECT_TRUE(u.ok) << "stopped at " << limits[i] << ": " << u.message;
            EXPECT_TRUE(u.kept.empty()) << "stopped at " << limits[i] << ": " << u.message;
            EXPECT_EQ(Files(install), std::vector<std::string>{"SavedTracks/mine.trk"})
                << "stopped at " << limits[i];
        }
    }
    // Stops of every kind were finished or taken back.
    EXPECT_EQ(reached,
              (std::set<std::string>{"begun", "staging", "placing", "manifest placed", "committed"}));
}

// An uninstall stopped at each of its removals and renames (in the settings file too, and the
// last steps: the uninstall entry, the manifest, the lock, the program, the folder, "Path"): the
// settings never name an uninstall program or a manifest that is gone, and whatever it left is
// finished by something still there: the settings' uninstall entry while it stands, else the
// uninstall program left in the folder, else (stopped at the folder's own removal, with nothing
// left in it that can run) the launcher's next start, as "Path" still names the folder. Then
// nothing of the install is left, not even the lock's file: only the player's track, or no folder
// at all when the player saved nothing.
TEST_F(InstallerStopped, AnUninstallStoppedAtEveryRemovalAndRenameRunsToItsEndTheNextTime) {
    const fs::path install = root / "install";
    for (const bool saved : {true, false}) {
        fs::remove_all(install);
        ASSERT_TRUE(Install(install).ok);
        if (saved) {
            fs::create_directories(install / "SavedTracks");
            std::ofstream(install / "SavedTracks" / "mine.trk") << "the player's track";
        }
        const std::map<std::string, std::string> whole =
            saved ? std::map<std::string, std::string>{{"SavedTracks", ""},
                                                       {"SavedTracks/mine.trk", "the player's track"}}
                  : std::map<std::string, std::string>{};
        const fs::path pristine = root / "pristine";
        fs::remove_all(pristine);
        fs::copy(install, pristine, fs::copy_options::recursive);
        fs::copy_file(settings, root / "settings.pristine", fs::copy_options::overwrite_existing);
        const auto restore = [&] {
            fs::remove_all(install);
            fs::copy(pristine, install, fs::copy_options::recursive);
            fs::copy_file(root / "settings.pristine", settings, fs::copy_options::overwrite_existing);
        };
        const auto uninstall = [&] { return Uninstall(install).ok ? 0 : 1; };
        bool usable = true;
        restore();
        const Run through = StopAtStep(0, uninstall, &usable);
        if (!usable) GTEST_SKIP() << "this system lets no process trace another";
        ASSERT_EQ(through.status, 0);
        ASSERT_GT(through.steps, 9);
        for (int step = 1; step <= through.steps && !HasFailure(); ++step) {
            restore();
            ASSERT_TRUE(StopAtStep(step, uninstall, &usable).stopped) << step;
            std::string entry;
            if (pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, entry)) {
                const auto argv = porvex::SplitCommand(entry);
                ASSERT_TRUE(argv && argv->size() == 2) << entry;
                EXPECT_TRUE(fs::exists((*argv)[0]))
                    << "stopped at " << step << ": " << (*argv)[0] << " is gone";
                EXPECT_TRUE(fs::exists((*argv)[1]))
                    << "stopped at " << step << ": " << (*argv)[1] << " is gone";
            }
            // What finishes it: the entry's program, or the one left in the folder, run as the
            // entry runs it; and the launcher's next start.
            if (fs::exists(install / "_iuninst")) {
                const porvex::UninstallResult u = Uninstall(install);
                EXPECT_TRUE(u.ok) << "stopped at " << step << ": " << u.message;
            }
            porvex::FinishStoppedUninstall(settings);
            const std::map<std::string, std::string> left =
                fs::exists(install) ? Contents(install) : std::map<std::string, std::string>();
            EXPECT_EQ(left, whole) << "stopped at " << step << " of " << through.steps;
            EXPECT_EQ(fs::exists(install), saved) << "stopped at " << step << " of " << through.steps;
            std::string value;
            EXPECT_FALSE(pf::Settings(settings).ReadString("Path", value)) << "stopped at " << step;
            EXPECT_FALSE(
                pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, value))
                << "stopped at " << step;
        }
    }
}

// Whether a system call opens a file or looks at one.
bool OpensOrLooks(long call) {
    switch (call) {
#ifdef SYS_stat
    case SYS_stat:
    case SYS_lstat:
    case SYS_readlink:
#endif
    case SYS_openat:
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_fstat:
    case SYS_readlinkat: return true;
    default: return false;
    }
}

// An uninstall each of whose looks at a file may fail: every call by which it opens a file or a
// folder or looks at one fails in turn with an input/output error. One such look taken for "not
// there" removed the manifest while a file it listed stayed. Whatever the uninstall then says,
// what is left of the install is recorded by what can still finish it: it ended well and left
// only the player's track, or the manifest lists every file still there and the settings' entry
// runs it, or only the uninstall program is left (its last step). Run again, that finishes it.
TEST_F(InstallerStopped, AnUninstallThatCannotLookAtAFileKeepsTheRecordOfWhatIsLeft) {
    if (!CanFailCalls()) GTEST_SKIP() << "no way to make a traced call fail on this processor";
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    fs::create_directories(install / "SavedTracks");
    std::ofstream(install / "SavedTracks" / "mine.trk") << "the player's track";
    const fs::path pristine = root / "pristine";
    fs::copy(install, pristine, fs::copy_options::recursive);
    fs::copy_file(settings, root / "settings.pristine");
    std::string entry;
    ASSERT_TRUE(pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, entry));
    const auto restore = [&] {
        fs::remove_all(install);
        fs::copy(pristine, install, fs::copy_options::recursive);
        fs::copy_file(root / "settings.pristine", settings, fs::copy_options::overwrite_existing);
    };
    const auto uninstall = [&] { return Uninstall(install).ok ? 0 : 1; };
    const std::vector<std::string> players = {"SavedTracks/mine.trk"};
    int looks = 0;
    const Traced through = Trace(uninstall, [&](pid_t, const __ptrace_syscall_info& call) {
        looks += OpensOrLooks(long(call.entry.nr));
        return true;
    });
    if (!through.traced) GTEST_SKIP() << "this system lets no process trace another";
    ASSERT_EQ(through.status, 0);
    ASSERT_GT(looks, 20);
    int refusals = 0;
    for (int failed = 1; failed <= looks && !HasFailure(); ++failed) {
        restore();
        int seen = 0;
        const Traced run = Trace(uninstall, [&](pid_t, const __ptrace_syscall_info& call) -> Verdict {
            if (!OpensOrLooks(long(call.entry.nr)) || ++seen != failed) return true;
            return Verdict::Fail(EIO);
        });
        ASSERT_TRUE(run.read) << "the look " << failed << " could not be made to fail";
        ASSERT_GE(run.status, 0) << failed;
        std::vector<std::string> left = fs::exists(install) ? Files(install) : std::vector<std::string>();
        std::erase(left, "SavedTracks/mine.trk");
        const std::string said = "the look " + std::to_string(failed) + " failed";
        if (run.status == 0) {
            EXPECT_EQ(left, std::vector<std::string>()) << said;
        }
        // What can finish it is there, and the manifest lists every other file left.
        if (!left.empty()) {
            EXPECT_TRUE(fs::exists(install / "_iuninst")) << said;
        }
        const bool recorded = fs::exists(install / porvex::kManifestName);
        const std::string manifest = recorded ? Text(install / porvex::kManifestName) : std::string();
        refusals += recorded && run.status != 0;
        for (const std::string& file : left)
            EXPECT_TRUE(file == porvex::kManifestName || file == "_iuninst" ||
                        manifest.find("\t" + file + "\n") != std::string::npos)
                << said << ": " << file << " is left, and no manifest lists it";
        // The settings' entry, while it stands, runs it.
        if (std::string still;
            pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, still)) {
            EXPECT_EQ(still, entry) << said;
            EXPECT_TRUE(recorded) << said << ": the entry names a manifest that is gone";
        }
        if (run.status != 0) {
            const porvex::UninstallResult again = Uninstall(install);
            EXPECT_TRUE(again.ok) << said << ": " << again.message;
        }
        EXPECT_EQ(Files(install), players) << said;
    }
    EXPECT_GT(refusals, 0);
}

// A first install stopped before its manifest stood: the uninstall takes it back, the folder
// with it, says so and ends well.
TEST_F(InstallerStopped, AnUninstallTakesBackAFirstInstallStoppedBeforeItsManifest) {
    const fs::path install = root / "deep" / "install";
    const auto install1 = [&] { return Install(install).ok ? 0 : 1; };
    bool usable = true;
    const Run through = StopAtStep(0, install1, &usable);
    if (!usable) GTEST_SKIP() << "this system lets no process trace another";
    ASSERT_EQ(through.status, 0);
    int stopsBeforeTheManifest = 0;
    for (int step = 1; step <= through.steps && !HasFailure(); ++step) {
        fs::remove_all(root / "deep");
        fs::remove(settings);
        ASSERT_TRUE(StopAtStep(step, install1, &usable).stopped) << step;
        const std::string reached = Reached(install);
        if (reached == "committed" || reached == "manifest placed" || reached == "no journal") continue;
        ++stopsBeforeTheManifest;
        const porvex::UninstallResult u = Uninstall(install);
        EXPECT_TRUE(u.ok) << "stopped at " << step << " (" << reached << "): " << u.message;
        EXPECT_EQ(u.message, "took back the install into " + install.string() +
                                 " that was stopped before it was done: nothing of it is left")
            << "stopped at " << step;
        EXPECT_FALSE(fs::exists(install)) << "stopped at " << step;
    }
    EXPECT_GT(stopsBeforeTheManifest, 0);
}

// An install into another folder while an uninstall runs (held at its first removal: the proof
// that the settings can be replaced) keeps what it wrote: the proof puts no copy read before it
// back over the file, and the uninstall removes only the values that name its own install when
// it removes them, not the "Path" and uninstall entry the other install wrote meanwhile.
TEST_F(InstallerStopped, AnUninstallKeepsTheSettingsAnotherInstallWroteWhileItRan) {
    const fs::path install = root / "install", other = root / "other";
    ASSERT_TRUE(Install(install).ok);
    bool usable = true;
    const Run run = StopAtStep(
        1, [&] { return Uninstall(install).ok ? 0 : 1; }, &usable, [&] { ASSERT_TRUE(Install(other).ok); });
    if (!usable) GTEST_SKIP() << "this system lets no process trace another";
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(fs::exists(install));
    std::string path, command;
    EXPECT_TRUE(pf::Settings(settings).ReadString("Path", path));
    EXPECT_EQ(path, other.string());
    EXPECT_TRUE(pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, command));
    EXPECT_NE(command.find((other / porvex::kManifestName).string()), std::string::npos) << command;
}

// A reinstall stopped at each of its removals and renames, between the journal's lines: files
// placed and not yet renamed, moved aside and not yet in place, the settings half written. The
// next install leaves the new game whole, or the uninstall leaves only the player's track.
TEST_F(InstallerStopped, AReinstallStoppedAtEveryRemovalAndRenameIsFinishedOrTakenBack) {
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    fs::create_directories(install / "SavedTracks");
    std::ofstream(install / "SavedTracks" / "mine.trk") << "the player's track";
    pf::Settings(settings).DeleteValue("Path");
    const fs::path pristine = root / "pristine";
    fs::copy(install, pristine, fs::copy_options::recursive);
    fs::copy_file(settings, root / "settings.pristine");
    for (const char* name : {"ReadmeUS.txt", "GameTracks/ring.trk", "_iuninst"})
        std::ofstream(disc / name) << "new " << name;
    std::ofstream(disc / "added.dat") << "added";
    WriteList({"added.dat"});
    ASSERT_TRUE(Install(install).ok);
    const auto whole = Contents(install);
    const std::string wholeSettings = Text(settings);
    const auto restore = [&] {
        fs::remove_all(install);
        fs::copy(pristine, install, fs::copy_options::recursive);
        fs::copy_file(root / "settings.pristine", settings, fs::copy_options::overwrite_existing);
    };
    const auto reinstall = [&] { return Install(install).ok ? 0 : 1; };
    restore();
    bool usable = true;
    const Run through = StopAtStep(0, reinstall, &usable);
    if (!usable) GTEST_SKIP() << "this system lets no process trace another";
    ASSERT_EQ(through.status, 0);
    for (int step = 1; step <= through.steps && !HasFailure(); ++step) {
        restore();
        ASSERT_TRUE(StopAtStep(step, reinstall, &usable).stopped) << step;
        if (step % 2) {
            const porvex::InstallResult r = Install(install);
            ASSERT_TRUE(r.ok) << "stopped at " << step << ": " << r.message;
            EXPECT_EQ(Contents(install), whole) << "stopped at " << step;
            EXPECT_EQ(Text(settings), wholeSettings) << "stopped at " << step;
        } else {
            const porvex::UninstallResult u = Uninstall(install);
            EXPECT_TRUE(u.ok) << "stopped at " << step << ": " << u.message;
            EXPECT_TRUE(u.kept.empty()) << "stopped at " << step << ": " << u.message;
            EXPECT_EQ(Files(install), std::vector<std::string>{"SavedTracks/mine.trk"})
                << "stopped at " << step;
        }
    }
}

TEST_F(InstallerStopped, AJournalThatCannotBeReadStopsInstallAndUninstallAndStays) {
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    std::ofstream(disc / "ReadmeUS.txt") << "the new read-me";
    const fs::path outside = root / "outside.txt";
    std::ofstream(outside) << "not the game's";
    const std::string journal = (install / ".Uninst.isu.journal").string();
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"no journal's text", [&] { std::ofstream(journal) << "# Skarvel install journal 1\nplace 0\n"; }},
        {"a line climbing out",
         [&] { std::ofstream(journal) << "# Skarvel install journal 1\nstage\t../x\n"; }},
        {"a link", [&] { fs::create_symlink(outside, journal); }},
    };
    for (const Case& c : cases) {
        c.plant();
        const auto before = Contents(install);
        const std::string settingsBefore = Text(settings);
        const porvex::InstallResult r = Install(install);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(
            r.message,
            journal + ", the record of an install that was stopped, cannot be read: nothing was installed")
            << c.what;
        const porvex::UninstallResult u = Uninstall(install);
        EXPECT_FALSE(u.ok) << c.what;
        EXPECT_NE(u.message.find("cannot be read: nothing was removed"), std::string::npos)
            << c.what << ": " << u.message;
        EXPECT_EQ(Contents(install), before) << c.what;
        EXPECT_EQ(Text(settings), settingsBefore) << c.what;
        EXPECT_EQ(Text(outside), "not the game's") << c.what;
        fs::remove(journal);
    }
}

// A line is judged by the file it reaches: a folder link in the install folder, or a folder of the
// player's spelled in another case (the game finds its folders whatever their case), must not
// bring a line to the player's tracks.
TEST_F(Installer, ManifestLinesAreJudgedByTheFileTheyReach) {
    // The line of a file holding "the player's", as an install would have written it.
    const auto Copied = [](const std::string& path) {
        const std::string bytes = "the player's";
        char line[64];
        std::snprintf(line, sizeof line, "%s %zu %08lx\t", porvex::kManifestCopied, bytes.size(),
                      ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        return line + path + "\n";
    };
    struct Case {
        const char* what;
        const char* folder;  // the player's folder, as spelled on the disc
        const char* saved;   // the player's file in it
        const char* link;    // a folder link "runtime" in the install folder leads here, or null
        std::string manifest;
        bool ok;
        const char* says;
    } cases[] = {
        {"a made line through a link into the saved tracks", "SavedTracks", "mine.trk", "SavedTracks",
         "made\truntime/mine.trk\n", false,
         "runtime/mine.trk: leads to SavedTracks/mine.trk, no file the game makes"},
        {"a made line through a link into their pictures", "SavedTracks/Images", "mine.tga",
         "SavedTracks/Images", "made\truntime/mine.tga\n", false, "no file the game makes"},
        {"an earlier build's line into the saved tracks spelled in lower case", "savedtracks", "mine.trk",
         nullptr, std::string(porvex::kManifestHeaderV1) + "\nsavedtracks/mine.trk\n", true,
         "kept 1 file changed"},
        // A copied line carrying the saved file's own size and CRC.
        {"a copied line naming a saved track", "SavedTracks", "mine.trk", nullptr,
         Copied("SavedTracks/mine.trk"), false,
         "SavedTracks/mine.trk: in the folder of the player's saved tracks"},
        {"a copied line naming a saved track's picture", "SavedTracks/Images", "mine.tga", nullptr,
         Copied("SavedTracks/Images/mine.tga"), false, "in the folder of the player's saved tracks"},
        {"a copied line naming the saved tracks in lower case", "savedtracks", "mine.trk", nullptr,
         Copied("savedtracks/mine.trk"), false, "in the folder of the player's saved tracks"},
        {"a copied line through a link into the saved tracks", "SavedTracks", "mine.trk", "SavedTracks",
         Copied("runtime/mine.trk"), false,
         "runtime/mine.trk: leads to SavedTracks/mine.trk, in the folder of the player's saved tracks"},
    };
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const Case& c : cases) {
        const fs::path install = root / "install";
        fs::remove_all(install);
        ASSERT_TRUE(Install(install).ok);
        fs::create_directories(install / c.folder);
        const fs::path saved = install / c.folder / c.saved;
        std::ofstream(saved) << "the player's";
        fs::last_write_time(saved, past);  // saved before the install: an earlier build's line would take it
        if (c.link) fs::create_symlink(install / c.link, install / "runtime");
        if (c.manifest.rfind("#", 0) == 0)
            std::ofstream(install / porvex::kManifestName) << c.manifest;
        else
            std::ofstream(install / porvex::kManifestName, std::ios::app) << c.manifest;
        const porvex::UninstallResult u = Uninstall(install);
        EXPECT_EQ(u.ok, c.ok) << c.what << ": " << u.message;
        std::string said = u.message;
        for (const std::string& refused : u.refused) said += "\n" + refused;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(Text(saved), "the player's") << c.what;
        EXPECT_EQ(fs::exists(install / porvex::kManifestName), !c.ok) << c.what;
    }
}

// Settings that cannot be written (read-only, or longer than the store reads) are found before
// anything changes: the reinstall and the uninstall say so and leave the folder and the settings
// as they were, instead of going on and leaving the settings naming what is no longer there.
// What an uninstall run by another user than root says and leaves: its exit status (-1: no such
// run here) and its message.
struct UnprivilegedRun {
    int status = -1;
    std::string message;
};

// Runs the uninstall of install in a child process as an ordinary user: this one, or, when this
// is root (whom no mode bits keep out of a folder), the user nobody, to whom the test's folder is
// given first. before runs in the child, as that user, first.
UnprivilegedRun UninstallAsUser(const fs::path& root, const fs::path& install, const std::string& settings,
                                const std::function<void()>& before) {
    constexpr uid_t kNobody = 65534;
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ::lchown(root.c_str(), kNobody, kNobody);
        for (const auto& e : fs::recursive_directory_iterator(root))
            ::lchown(e.path().c_str(), kNobody, kNobody);
    }
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (asRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(99);
        before();
        const porvex::UninstallResult r =
            porvex::UninstallFromManifest((install / porvex::kManifestName).string(), settings);
        const std::string said = r.message + "\n" + [&] {
            std::string all;
            for (const std::string& refused : r.refused) all += refused + "\n";
            return all;
        }();
        [[maybe_unused]] const ssize_t put = ::write(pipe[1], said.data(), said.size());
        ::_exit(r.ok ? 0 : 1);
    }
    ::close(pipe[1]);
    UnprivilegedRun run;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        run.message.append(buffer, std::size_t(got));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) && WEXITSTATUS(status) != 99 ? WEXITSTATUS(status) : -1;
    return run;
}

// A folder of the install its owner closed (mode 000) holds files the uninstall cannot look at:
// it said it removed the rest and ended well, the manifest and the settings' entry gone and the
// files in that folder left with no record. Now each of its lines is refused, naming the file and
// the system's reason, and the record stays; once the folder is open again, the same entry
// finishes the uninstall.
TEST_F(Installer, AFolderTheUninstallCannotLookIntoKeepsTheRecordOfWhatIsThere) {
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    std::string entry;
    ASSERT_TRUE(pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, entry));
    const fs::path closed = install / "GameTracks";
    const UnprivilegedRun refused =
        UninstallAsUser(root, install, settings, [&] { ::chmod(closed.c_str(), 0); });
    if (refused.status < 0) GTEST_SKIP() << "no other user to run the uninstall as";
    ::chmod(closed.c_str(), 0755);
    EXPECT_EQ(refused.status, 1) << refused.message;
    for (const char* line : {"GameTracks/ring.trk: cannot be looked at (GameTracks: Permission denied)",
                             "GameTracks/Images/ring.tga: cannot be looked at (", "refused 2 lines"})
        EXPECT_NE(refused.message.find(line), std::string::npos) << line << "\n" << refused.message;
    EXPECT_TRUE(fs::exists(install / porvex::kManifestName));
    EXPECT_TRUE(fs::exists(install / "_iuninst"));
    EXPECT_EQ(Files(install), (std::vector<std::string>{"GameTracks/Images/ring.tga", "GameTracks/ring.trk",
                                                        "Uninst.isu", "_iuninst"}));
    std::string still;
    EXPECT_TRUE(pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, still));
    EXPECT_EQ(still, entry);

    const UnprivilegedRun finished = UninstallAsUser(root, install, settings, [] {});
    EXPECT_EQ(finished.status, 0) << finished.message;
    EXPECT_FALSE(fs::exists(install));
}

TEST_F(Installer, SettingsThatCannotBeWrittenStopInstallAndUninstallBeforeAnythingChanges) {
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    std::ofstream(disc / "ReadmeUS.txt") << "the new read-me";
    // A reinstall stopped with the read-me moved aside: not taken back by a refused uninstall.
    fs::rename(install / "ReadmeUS.txt", install / ".ReadmeUS.txt.was");
    std::ofstream(install / ".ReadmeUS.txt.part") << "the new read-me";
    std::ofstream(install / porvex::kJournalName)
        << porvex::kJournalHeader << "\nstage\tReadmeUS.txt\nplace 0 15 00000000\tReadmeUS.txt\n";
    struct Case {
        const char* what;
        std::function<void()> block, unblock;
    } cases[] = {
        {"read-only", [&] { fs::permissions(settings, fs::perms::owner_read); },
         [&] { fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write); }},
        {"longer than the store reads",
         [&] {
             std::ofstream(settings, std::ios::app) << "[Somebody else]\n"
                                                    << std::string(pf::Settings::kMaxFileBytes, '#') << "\n";
         },
         [] {}},
    };
    const std::string recorded = Text(settings);
    for (const Case& c : cases) {
        std::ofstream(settings, std::ios::trunc) << recorded;
        c.block();
        const auto before = Contents(install);
        const std::string settingsBefore = Text(settings);
        const porvex::InstallResult r = Install(install);
        EXPECT_FALSE(r.ok) << c.what;
        const std::string why = settings +
                                ": it is read-only, larger than 1 MB or cannot be read, and is left "
                                "as it is: nothing was ";
        EXPECT_EQ(r.message, "cannot record the install in the settings file " + why + "installed") << c.what;
        const porvex::UninstallResult u = Uninstall(install);
        EXPECT_FALSE(u.ok) << c.what;
        EXPECT_EQ(u.message, "cannot remove this install from the settings file " + why + "removed")
            << c.what;
        EXPECT_EQ(Contents(install), before) << c.what;
        EXPECT_TRUE(Text(settings) == settingsBefore) << c.what;
        c.unblock();
    }
}

// Marks a file immutable (nobody may replace, change or remove it), or takes the mark off; false
// where its file system or this user cannot.
bool MarkImmutable(const std::string& path, bool on) {
    const porvex::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (::ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(fd.Get(), FS_IOC_SETFLAGS, &flags) == 0;
}

// Settings whose mode says writable but that cannot be replaced are found by a real write beside
// them before the uninstall removes anything, and the system's reason is said.
TEST_F(Installer, SettingsThatCannotBeReplacedStopTheUninstallWithTheSystemsReason) {
    const fs::path config = root / "config";
    fs::create_directories(config);
    settings = (config / "settings.ini").string();
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    // The uninstall, in a process of its own with a mount of its own made by mountIt; nullopt
    // when no mount can be made here.
    const auto withMount =
        [&](const std::function<bool()>& mountIt) -> std::optional<porvex::UninstallResult> {
        int out[2];
        if (::pipe(out) != 0) return std::nullopt;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mountIt())
                ::_exit(99);
            const porvex::UninstallResult u = Uninstall(install);
            const std::string said = (u.ok ? "1" : "0") + u.message;
            ::_exit(::write(out[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 98);
        }
        ::close(out[1]);
        std::string said;
        char buffer[4096];
        for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, std::size_t(got));
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || said.empty()) return std::nullopt;
        porvex::UninstallResult u;
        u.ok = said[0] == '1';
        u.message = said.substr(1);
        return u;
    };
    struct Case {
        const char* what;
        std::function<std::optional<porvex::UninstallResult>()> uninstall;  // nullopt: not here
        const char* reason;
    } cases[] = {
        {"the file marked immutable",
         [&]() -> std::optional<porvex::UninstallResult> {
             if (!MarkImmutable(settings, true)) return std::nullopt;
             const porvex::UninstallResult u = Uninstall(install);
             MarkImmutable(settings, false);
             return u;
         },
         "Operation not permitted"},
        {"its folder not writable for an ordinary user",
         [&]() -> std::optional<porvex::UninstallResult> {
             if (::geteuid() == 0) return std::nullopt;  // root writes every folder
             fs::permissions(config, fs::perms::owner_read | fs::perms::owner_exec);
             const porvex::UninstallResult u = Uninstall(install);
             fs::permissions(config, fs::perms::owner_all);
             return u;
         },
         "Permission denied"},
        {"no room for its bytes",
         [&]() -> std::optional<porvex::UninstallResult> {
             const FileSizeLimit bound(fs::file_size(settings) / 2);
             return Uninstall(install);
         },
         "File too large"},
        {"a read-only mount",
         [&] {
             return withMount([&] {
                 return ::mount(config.c_str(), config.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                        ::mount(nullptr, config.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                                nullptr) == 0;
             });
         },
         "Read-only file system"},
        // A rename over it could not take its place (a container's settings file given from outside).
        {"a file mounted in its place",
         [&] {
             std::ofstream(root / "outside.ini") << Text(settings);
             return withMount([&] {
                 return ::mount((root / "outside.ini").c_str(), settings.c_str(), nullptr, MS_BIND,
                                nullptr) == 0;
             });
         },
         "Device or resource busy"},
    };
    const auto before = Contents(install);
    const std::string settingsBefore = Text(settings);
    for (const Case& c : cases) {
        const std::optional<porvex::UninstallResult> u = c.uninstall();
        if (!u) {
            std::printf("[ SKIPPED  ] %s: cannot be made here\n", c.what);
            continue;
        }
        EXPECT_FALSE(u->ok) << c.what;
        EXPECT_EQ(u->message, "cannot remove this install from the settings file " + settings +
                                  ": it cannot be replaced (" + c.reason +
                                  "), and is left as it is: nothing was removed")
            << c.what;
        EXPECT_EQ(Contents(install), before) << c.what;
        EXPECT_EQ(Text(settings), settingsBefore) << c.what;
        EXPECT_EQ(Files(config), std::vector<std::string>{"settings.ini"}) << c.what;
    }
    EXPECT_TRUE(Uninstall(install).ok);
    EXPECT_FALSE(fs::exists(install));
}

// A settings write that fails after others went through (here at the file size limit, raised a
// few bytes each time): the install puts back every value it changed, the uninstall entry of an
// earlier build among them, and takes away the sections (and the settings file) it made. Below
// the settings' own size the install finds out by its real write up front, before it copies
// anything, and so putting back (never more than the file's own bytes) always finds room. The
// uninstall finds out before it removes anything.
TEST_F(Installer, SettingsWritesThatFailPartWayArePutBackOrSaidSo) {
    const std::string longer = "earlier-" + std::string(80, 'l');
    struct Case {
        const char* what;
        std::string from;  // the earlier install's folder
        std::string to;    // the reinstall's
        bool bothEntries;  // its uninstall entry where this build keeps it too
    } cases[] = {
        {"into a folder of a longer name", "earlier", longer, true},
        // Its "Path" shortens the file first, and the longer one is put back.
        {"into a folder of a shorter name", longer, "earlier", false},
    };
    for (const Case& c : cases) {
        fs::remove(settings);
        const fs::path from = root / c.from, to = root / c.to;
        pf::Settings(settings).WriteString("Path", from.string());
        const std::string entry =
            porvex::QuoteCommand({(from / "_iuninst").string(), (from / "Uninst.isu").string()});
        if (c.bothEntries)
            pf::Settings(settings, porvex::kUninstallKey).WriteString(porvex::kUninstallValue, entry);
        pf::Settings(settings, porvex::kOldUninstallKey).WriteString(porvex::kUninstallValue, entry);
        pf::Settings(settings, "Software\\Somebody").WriteString("Kept", std::string(4096, 'k'));
        const std::string before = Text(settings);
        bool failed = false;
        porvex::InstallResult r;
        for (rlim_t limit = before.size() - 64; !r.ok; limit += 3) {
            std::ofstream(settings, std::ios::binary | std::ios::trunc) << before;
            {
                const FileSizeLimit bound(limit);
                r = Install(to);
            }
            if (r.ok) break;
            failed |= limit >= before.size();
            EXPECT_EQ(r.message,
                      limit < before.size()
                          ? "cannot record the install in the settings file " + settings +
                                ": it cannot be replaced (File too large), and is left as it is: "
                                "nothing was installed"
                          : "cannot write the settings file " + settings + ": nothing was installed")
                << c.what << " at " << limit;
            EXPECT_FALSE(fs::exists(to)) << c.what << " at " << limit;
            EXPECT_EQ(Text(settings), before) << c.what << " at " << limit << ": " << r.message;
        }
        EXPECT_TRUE(failed) << c.what;
        std::string value;
        EXPECT_FALSE(
            pf::Settings(settings, porvex::kOldUninstallKey).ReadString(porvex::kUninstallValue, value));

        porvex::UninstallResult u;
        {
            const FileSizeLimit bound(64);
            u = Uninstall(to);
        }
        EXPECT_FALSE(u.ok) << c.what;
        EXPECT_EQ(u.message,
                  "cannot remove this install from the settings file " + settings +
                      ": it cannot be replaced (File too large), and is left as it is: nothing was removed");
        EXPECT_TRUE(fs::exists(to / "_kvr")) << c.what;
    }

    // Sections that were not there, and a settings file that was not there, go with the values.
    // (The real write up front tries a missing file with 4 KB.)
    fs::path deep = root / std::string(200, 'd');
    for (char c = 'e'; c < 'o'; ++c) deep /= std::string(200, c);
    for (const std::string& was : {std::string("[Somebody]\nKept=1\n"), std::string()}) {
        fs::remove_all(root / std::string(200, 'd'));
        fs::remove(settings);
        if (!was.empty()) std::ofstream(settings) << was;
        // Room for "Path", none for the uninstall entry, which holds it twice.
        porvex::InstallResult r;
        {
            const FileSizeLimit bound(was.size() + 2 * deep.string().size());
            r = Install(deep);
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "cannot write the settings file " + settings + ": nothing was installed");
        EXPECT_EQ(fs::exists(settings), !was.empty());
        EXPECT_EQ(Text(settings), was);
    }
}

// A listed name that the file system cannot hold with the installer's own names beside it (its
// temporary ".<name>.part" passes 255 bytes), or whose path in the install folder passes what the
// system takes, is refused before anything is made: else the install would stop half-way, and its
// take-back meet the name again. A name of any length is cut in what is said.
TEST_F(Installer, ADiscListNamingANameTooLongToInstallIsRefusedBeforeAnythingIsMade) {
    const std::string name250(250, 'n');
    std::ofstream(disc / name250) << "long";
    fs::create_directories(disc / "Folder");
    std::ofstream(disc / "Folder" / name250) << "long";
    std::string deep;
    for (int i = 0; i < 17; ++i) deep += std::string(250, char('a' + i)) + "/";
    struct Case {
        std::string listed;
        const char* says;
    } cases[] = {
        {name250, "a name too long to install into "},
        {"Folder/" + name250, "a name too long to install into "},
        {std::string(100000, 'x'), "a name too long to install into "},
        {deep + "file", "a name too long to install into "},
        {"/" + std::string(100000, 'x'), "which is no path inside the disc"},
    };
    const fs::path install = root / "install";
    for (const Case& c : cases) {
        WriteList({c.listed});
        const porvex::InstallResult r = Install(install);
        EXPECT_FALSE(r.ok) << c.listed.size();
        EXPECT_EQ(
            r.message.rfind(std::string(porvex::kDiscListName) + " names \"" + c.listed.substr(0, 50), 0), 0u)
            << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_LT(r.message.size(), 400u) << r.message;
        EXPECT_FALSE(fs::exists(install)) << c.listed.size();
    }
    WriteList({});
    const porvex::InstallResult r = Install(install);
    EXPECT_TRUE(r.ok) << r.message;
}

// The run-time set-up works in the install folder as an install does: what a stopped install left
// there is finished or taken back first. A reinstall stopped with its new manifest in place is
// taken back, so that the libraries are listed in the manifest that then stands and go with the
// game; a first install stopped half-way is taken back with its folder, and nothing is installed.
TEST_F(Installer, TheRuntimeSetUpRecoversAStoppedInstallFirst) {
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    const std::string manifest = Text(install / porvex::kManifestName);
    char place[64];
    std::snprintf(place, sizeof place, "place 0 %zu %08lx\t", manifest.size(),
                  ::crc32(0L, reinterpret_cast<const Bytef*>(manifest.data()), uInt(manifest.size())));
    fs::copy_file(install / porvex::kManifestName, install / ".Uninst.isu.was");
    std::ofstream(install / porvex::kJournalName) << porvex::kJournalHeader << "\nstage\tUninst.isu\n"
                                                  << place << "Uninst.isu\n";
    EXPECT_EQ(porvex::InstallRuntimeBundle(disc.string(), install.string()), porvex::kRuntimeInstalled);
    EXPECT_FALSE(fs::exists(install / porvex::kJournalName));
    EXPECT_TRUE(fs::exists(install / "runtime" / "libSDL2-2.0.so.0"));
    const porvex::UninstallResult u = Uninstall(install);
    EXPECT_TRUE(u.ok) << u.message;
    EXPECT_FALSE(fs::exists(install)) << "the run-time libraries were left to no uninstall";

    const fs::path first = root / "first";
    fs::create_directories(first);
    std::ofstream(first / "._kvr.part") << "half";
    std::ofstream(first / porvex::kJournalName) << porvex::kJournalHeader << "\nroot\nstage\t_kvr\n";
    EXPECT_EQ(porvex::InstallRuntimeBundle(disc.string(), first.string()), porvex::kRuntimeNotInstalled);
    EXPECT_FALSE(fs::exists(first));
}

// Settings whose mode says writable but that cannot be replaced (here marked immutable) are found
// by a real write beside them before the install makes or copies anything, as the uninstall finds
// them; and an install refused because another runs in the folder does not even write them.
// The run-time set-up judges the disc's bundle as the install judges the disc's list, whole and
// before anything is made: it copied a link leading out of the disc (a root-only file became the
// player's library, mode 0644), listed the installer's own names as made (so that every uninstall
// after refused that line), and met a name too long after three libraries were copied that no
// manifest listed. Each refuses the bundle and leaves the install as it was; a link that stays
// on the disc is copied under its own name, and the uninstall takes every library away.
TEST_F(Installer, TheRunTimeSetUpTakesOnlyWhatTheBundleMayHold) {
    const fs::path install = root / "install", bundle = disc / "redist";
    ASSERT_TRUE(Install(install).ok);
    fs::create_directories(install / "SavedTracks");
    std::ofstream(install / "SavedTracks" / "mine.trk") << "the player's track";
    std::ofstream(root / "secret") << "root's own";
    for (const char* name : {"libfreetype.so.6", "libz.so.1"}) std::ofstream(bundle / name) << name;
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a link leading out of the disc", "libcups.so.2",
         [&](const fs::path& at) { fs::create_symlink(root / "secret", at); }},
        {"a FIFO", "libfifo.so.1", [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); }},
        {"a folder", "libfolder.so.1", [](const fs::path& at) { fs::create_directories(at / "x"); }},
        {"the lock's name", ".Uninst.isu.lock", {}},
        {"a temporary's name", ".libz.so.1.part", {}},
        {"the journal's name in another case", ".uninst.isu.JOURNAL", {}},
        {"a name too long for its temporary", std::string(250, 'l'), {}},
        {"a line end in its name", "libx.so.1\nmade\tReadmeUS.txt", {}},
    };
    const auto before = Contents(install);
    const std::string manifest = Text(install / porvex::kManifestName);
    for (const Case& c : cases) {
        const fs::path at = bundle / c.name;
        if (c.make)
            c.make(at);
        else
            std::ofstream(at) << "library";
        EXPECT_EQ(porvex::InstallRuntimeBundle(disc.string(), install.string()), porvex::kRuntimeBadBundle)
            << c.what;
        EXPECT_EQ(Contents(install), before) << c.what;
        EXPECT_EQ(Text(install / porvex::kManifestName), manifest) << c.what;
        fs::remove_all(at);
    }
    // A link that stays on the disc is a library of its own name; the check library stays.
    fs::create_symlink("libz.so.1", bundle / "libz.so");
    std::ofstream(bundle / "libdsetup.so") << "the check library";
    ASSERT_EQ(porvex::InstallRuntimeBundle(disc.string(), install.string()), porvex::kRuntimeInstalled);
    EXPECT_EQ(Files(install / "runtime"),
              (std::vector<std::string>{"libSDL2-2.0.so.0", "libfreetype.so.6", "libz.so", "libz.so.1"}));
    EXPECT_FALSE(fs::is_symlink(install / "runtime" / "libz.so"));
    EXPECT_EQ(Text(install / "runtime" / "libz.so"), "libz.so.1");
    for (const char* name : {"libSDL2-2.0.so.0", "libfreetype.so.6", "libz.so", "libz.so.1"})
        EXPECT_NE(Text(install / porvex::kManifestName).find(std::string("\nmade\truntime/") + name + "\n"),
                  std::string::npos)
            << name;
    EXPECT_FALSE(fs::exists(install / porvex::kJournalName));
    // Again: nothing is listed twice.
    const std::string listed = Text(install / porvex::kManifestName);
    ASSERT_EQ(porvex::InstallRuntimeBundle(disc.string(), install.string()), porvex::kRuntimeInstalled);
    EXPECT_EQ(Text(install / porvex::kManifestName), listed);
    const porvex::UninstallResult u = Uninstall(install);
    EXPECT_TRUE(u.ok) << u.message;
    EXPECT_EQ(Files(install), std::vector<std::string>{"SavedTracks/mine.trk"});

    // A folder that holds no install gets nothing.
    const fs::path bare = root / "bare";
    fs::create_directories(bare);
    EXPECT_EQ(porvex::InstallRuntimeBundle(disc.string(), bare.string()), porvex::kRuntimeNotInstalled);
    EXPECT_TRUE(fs::is_empty(bare));
}

// A copy that fails part way (here a library larger than the file size limit, after the first
// was copied) takes back the whole set-up: the install is as it was, its manifest too.
TEST_F(Installer, ARunTimeSetUpThatFailsPartWayLeavesTheInstallAsItWas) {
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    std::ofstream(disc / "redist" / "libbig.so.1") << std::string(64 * 1024, 'b');
    const auto before = Contents(install);
    {
        const FileSizeLimit limit(16 * 1024);
        EXPECT_EQ(porvex::InstallRuntimeBundle(disc.string(), install.string()), porvex::kRuntimeCopyFailed);
    }
    EXPECT_EQ(Contents(install), before);
}

TEST_F(Installer, SettingsThatCannotBeReplacedStopTheInstallBeforeItCopies) {
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    const fs::path fresh = root / "fresh" / "install";
    if (MarkImmutable(settings, true)) {
        const porvex::InstallResult r = Install(fresh);
        MarkImmutable(settings, false);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "cannot record the install in the settings file " + settings +
                                 ": it cannot be replaced (Operation not permitted), and is left as it is: "
                                 "nothing was installed");
        EXPECT_FALSE(fs::exists(root / "fresh"));
    } else {
        std::printf("[ SKIPPED  ] the settings cannot be marked immutable here\n");
    }

    struct stat before, after;
    ASSERT_EQ(::stat(settings.c_str(), &before), 0);
    const porvex::UniqueFd folder = porvex::OpenFolder(install.string());
    porvex::FolderLock other;
    std::string error;
    ASSERT_EQ(other.Take(folder.Get(), porvex::kLockName, error), porvex::FolderLock::State::Held) << error;
    EXPECT_FALSE(Install(install).ok);
    ASSERT_EQ(::stat(settings.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the settings file was replaced";
}

// After the commit, a take-back that cannot be written down in the journal (no room for its line)
// is not begun: stopped part-way, the next run would find only "commit" and finish it, leaving old
// files and new ones mixed. The install stands instead, its journal left for the next run.
TEST_F(Installer, ATakeBackThatCannotBeWrittenDownIsNotBegun) {
    struct Case {
        const char* what;
        rlim_t room;  // past the journal's end
    } cases[] = {{"no room for a byte of it", 0}, {"room for part of it", 2}};
    int n = 0;
    for (const Case& c : cases) {
        const fs::path install = root / ("install" + std::to_string(n++));
        fs::create_directories(install);
        std::ofstream(install / "a") << "old";
        std::string error;
        {
            porvex::InstallTransaction t(porvex::OpenFolder(install.string()), false);
            porvex::InstallTransaction::Staged* a = nullptr;
            ASSERT_TRUE(t.Begin(error) && (a = t.Stage("a", t.Root(), 0644, error)) &&
                        a->file->Write("new", 3, error) && t.PlaceAll(error) && t.Commit(error))
                << error;
            const FileSizeLimit bound(fs::file_size(install / porvex::kJournalName) + c.room);
            EXPECT_FALSE(t.RollBack(error)) << c.what;
        }
        EXPECT_EQ(error, ".Uninst.isu.journal: cannot be written (File too large)") << c.what;
        EXPECT_EQ(Text(install / "a"), "new") << c.what;
        ASSERT_TRUE(fs::exists(install / porvex::kJournalName)) << c.what;
        const porvex::UniqueFd fd = porvex::OpenFolder(install.string());
        porvex::Journal journal;
        std::string message;
        EXPECT_TRUE(porvex::Recover(fd.Get(), install.string(), journal, message)) << message;
        EXPECT_EQ(Files(install), std::vector<std::string>{"a"}) << c.what;
        EXPECT_EQ(Text(install / "a"), "new") << c.what;
    }
}

// Before the install counts as done, every folder it made lasts through a crash of the machine:
// each is synced in the folder that holds it (a folder holding only folders among them, and the
// folders made for the install folder itself) before the journal says "commit".
// The run-time set-up stopped at each of its removals and renames: the next run-time set-up, or
// the uninstall, finishes or takes back what it left, and the uninstall then leaves only the
// player's track: no library, no temporary, no "runtime" folder that no manifest lists.
TEST_F(InstallerStopped, ARunTimeSetUpStoppedAtAnyStepLeavesNothingThatNoManifestLists) {
    const fs::path install = root / "install";
    ASSERT_TRUE(Install(install).ok);
    fs::create_directories(install / "SavedTracks");
    std::ofstream(install / "SavedTracks" / "mine.trk") << "the player's track";
    std::ofstream(disc / "redist" / "libz.so.1") << "zlib";
    const fs::path pristine = root / "pristine";
    fs::copy(install, pristine, fs::copy_options::recursive);
    fs::copy_file(settings, root / "settings.pristine");
    const auto restore = [&] {
        fs::remove_all(install);
        fs::copy(pristine, install, fs::copy_options::recursive);
        fs::copy_file(root / "settings.pristine", settings, fs::copy_options::overwrite_existing);
    };
    const auto setUp = [&] { return porvex::InstallRuntimeBundle(disc.string(), install.string()); };
    bool usable = true;
    restore();
    const Run through = StopAtStep(0, setUp, &usable);
    if (!usable) GTEST_SKIP() << "this system lets no process trace another";
    ASSERT_EQ(through.status, porvex::kRuntimeInstalled);
    ASSERT_GT(through.steps, 3);
    for (int step = 1; step <= through.steps && !HasFailure(); ++step) {
        restore();
        ASSERT_TRUE(StopAtStep(step, setUp, &usable).stopped) << step;
        if (step % 2) {
            EXPECT_EQ(setUp(), porvex::kRuntimeInstalled) << "stopped at " << step;
        }
        const porvex::UninstallResult u = Uninstall(install);
        EXPECT_TRUE(u.ok) << "stopped at " << step << ": " << u.message;
        EXPECT_EQ(Files(install), std::vector<std::string>{"SavedTracks/mine.trk"}) << "stopped at " << step;
    }
}

TEST_F(InstallerStopped, EveryFolderAnInstallMakesIsSyncedBeforeItCounts) {
    fs::create_directories(disc / "Deep" / "er");
    std::ofstream(disc / "Deep" / "er" / "est.dat") << "deep";
    WriteList({"Deep/er/est.dat"});
    const fs::path install = root / "new" / "install";
    // The install in a process traced by this one: the paths of what it syncs, in order.
    std::vector<std::string> synced;
    const Traced run = Trace([&] { return Install(install).ok ? 0 : 1; },
                             [&](pid_t child, const __ptrace_syscall_info& call) {
                                 if (call.entry.nr != SYS_fsync && call.entry.nr != SYS_fdatasync)
                                     return true;
                                 const std::string fd = "/proc/" + std::to_string(child) + "/fd/" +
                                                        std::to_string(call.entry.args[0]);
                                 char target[PATH_MAX];
                                 const ssize_t length = ::readlink(fd.c_str(), target, sizeof target);
                                 synced.emplace_back(target, std::size_t(std::max<ssize_t>(length, 0)));
                                 return true;
                             });
    if (!run.traced) GTEST_SKIP() << "this system lets no process trace another";
    ASSERT_TRUE(run.read) << "a call the install entered could not be read";
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(fs::exists(install / "Deep" / "er" / "est.dat"));
    // The journal's last sync is the one that makes its "commit" last.
    const auto commit = std::find(synced.rbegin(), synced.rend(), (install / porvex::kJournalName).string());
    ASSERT_NE(commit, synced.rend());
    const std::vector<std::string> beforeCommit(synced.begin(), commit.base() - 1);
    for (const fs::path& folder : {root, root / "new", install, install / "Deep", install / "Deep" / "er",
                                   install / "GameTracks", install / "GameTracks" / "Images"})
        EXPECT_NE(std::find(beforeCommit.begin(), beforeCommit.end(), folder.string()), beforeCommit.end())
            << folder << " was not synced before the commit";
}

}  // namespace
