// The set-up and uninstall helpers' work: the copy, the manifest, the settings, and an uninstall
// that never leaves the install folder, whatever the manifest says.
#include "LauncherFakes.h"
#include "launcher/Installer.h"
#include "launcher/LauncherStrings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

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
    }
    std::vector<std::string> Files(const fs::path& folder) {
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(folder))
            if (!e.is_directory()) out.push_back(fs::relative(e.path(), folder).string());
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
    fs::create_symlink(outside, install / "link");                      // a folder link leading out
    fs::create_symlink(outside / "victim.txt", install / "file-link");  // a file link: only it goes
    {
        std::ofstream manifest(install / "Uninst.isu", std::ios::app);
        manifest << (outside / "victim.txt").string() << "\n"
                 << "../outside/victim.txt\n"
                 << "GameTracks/../../outside/deep/victim.txt\n"
                 << "link/victim.txt\n"
                 << "link/deep/victim.txt\n"
                 << "file-link\n"
                 << "link\n";
    }
    const porvex::UninstallResult r =
        porvex::UninstallFromManifest((install / "Uninst.isu").string(), settings);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.refused.size(), 5u) << r.message;
    for (const std::string& refused : r.refused)
        EXPECT_NE(refused.find("outside the install folder"), std::string::npos);
    EXPECT_TRUE(fs::exists(outside / "victim.txt"));
    EXPECT_TRUE(fs::exists(outside / "deep" / "victim.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(install / "file-link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(install / "link")));  // the link itself, not its folder
    EXPECT_FALSE(fs::exists(install / "_kvr"));

    // Not a manifest at all: nothing happens.
    std::ofstream(outside / "list") << "victim.txt\n";
    EXPECT_FALSE(porvex::UninstallFromManifest((outside / "list").string(), settings).ok);
    EXPECT_TRUE(fs::exists(outside / "victim.txt"));
}

}  // namespace
