// The set-up and uninstall helpers' work: the copy, the manifest, the settings, and an uninstall
// that never leaves the install folder, whatever the manifest says.
#include "LauncherFakes.h"
#include "launcher/Installer.h"
#include "launcher/LauncherStrings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>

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
    EXPECT_NE(r.message.find("kept 1 files"), std::string::npos) << r.message;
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

}  // namespace
