// The working copy's save as the editor's save button asks for it, in the real program: the
// track file and its thumbnail, the 320 x 320 picture of the track from above, which the track
// file screen then shows. SKARVEL_SHOTS=<folder> keeps the thumbnail and the screen to look at.
#include "app/App.h"
#include "app/GameStateMan.h"
#include "engine/RenderDevice.h"
#include "platform/tga.h"
#include "program/GameManagers.h"
#include "program/GameProgram.h"
#include "render/EngineMan.h"
#include "screens/FrontEndWorlds.h"
#include "screens/TrackFilePanel.h"
#include "ui/SlideOutMan.h"

#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class TrackThumbnailRun : public ProgramFixture {};

}  // namespace

TEST_F(TrackThumbnailRun, TheSavedWorkingCopysPictureShowsTheTrackOnTheTrackFileScreen) {
    // The editor opens on a game track as its working copy.
    fs::create_directories(m_dir / "SavedTracks");
    fs::copy_file(m_dir / "GameTracks/city ring.trk", m_dir / "SavedTracks/AutoSaved.trk");
    Start("/NOINTROVIDEO");
    CGameStateMan* states = g_pApp->GetGameStateMan();
    states->SetRaceMode(1);
    ASSERT_TRUE(states->SetState(STATE_CONSTRUCTION));
    for (int i = 0; i < 5; ++i) g_pApp->Update();

    ASSERT_TRUE(TrackFileHost().SaveWorkingCopy());
    const std::vector<uint8_t> tga = ReadBytes(m_dir / "SavedTracks/Images/AutoSaved.tga");
    ASSERT_EQ(tga.size(), 307218u);
    pf::TgaImage image;
    ASSERT_EQ(pf::DecodeTga(tga.data(), tga.size(), image), pf::TgaResult::Ok);
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 320);
    // The track, not an empty sky: many colours, and the ring's road apart from its middle.
    std::set<uint32_t> colours;
    for (std::size_t i = 18; i + 2 < tga.size(); i += 3)
        colours.insert(uint32_t(tga[i]) | uint32_t(tga[i + 1]) << 8 | uint32_t(tga[i + 2]) << 16);
    EXPECT_GT(colours.size(), 20u);
    // The grid fills the picture, the ring in its middle: across a row below the start, the
    // ring's asphalt lies as far from the left edge as from the right (a strip of the land
    // beyond the grid down one side pushed it over).
    auto asphalt = [&](int x, int y) {
        const std::size_t p = 18 + (std::size_t(319 - y) * 320 + std::size_t(x)) * 3;  // bottom row first
        return tga[p] < 70 && tga[p + 1] < 70 && tga[p + 2] < 70;
    };
    const int row = 200;
    int left = 0, right = 319;
    while (left < 319 && !asphalt(left, row)) ++left;
    while (right > 0 && !asphalt(right, row)) --right;
    ASSERT_LT(left, right) << "no road across the row";
    EXPECT_NEAR(left, 319 - right, 6)
        << "the ring off-centre: " << left << " from the left, " << 319 - right << " from the right";
    EXPECT_EQ(ReadBytes(m_dir / "SavedTracks/AutoSaved.trk").size(), 65576u);

    // The track file screen in the save mode shows the working copy's picture.
    if (auto* selector = dynamic_cast<CWorldTrackSelectorMan*>(
            m_program.Managers().worlds->managers.GetManager(EWorldClass::TrackSelector)))
        selector->SetMode(1);
    ASSERT_TRUE(states->SetState(STATE_TRACK_FILE));
    for (int i = 0; i < 40; ++i) g_pApp->Update();
    auto* panel = dynamic_cast<CTrackFileSlideOut*>(ProgramManagers().slideOutMan->FindSlideOut(11));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetPanelMode(), CTrackFileSlideOut::kSave);
    EXPECT_EQ(panel->GetThumbnail(), CTrackFileSlideOut::kStoreThumbnail);
    if (const char* keep = std::getenv("SKARVEL_SHOTS")) {
        fs::create_directories(keep);
        fs::copy_file(m_dir / "SavedTracks/Images/AutoSaved.tga", fs::path(keep) / "thumbnail-city-ring.tga",
                      fs::copy_options::overwrite_existing);
        ASSERT_TRUE(ProgramManagers().engineMan->GetDevice()->ScreenShot());
        fs::copy_file("ScreenShot0.tga", fs::path(keep) / "track-file-save.tga",
                      fs::copy_options::overwrite_existing);
    }
}
