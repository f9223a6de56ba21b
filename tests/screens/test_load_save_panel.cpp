// The bare track-file list panel over a real file store in a folder of its own: which directory
// entries it lists, scrolling and selection over nine lines, deleting the selected file, the
// saved tracks and the floppy drive, and the message it leaves when it slides out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScreensFixture.h"
#include "app/Message.h"
#include "assets/FileSaver.h"
#include "screens/LoadSavePanel.h"
#include "ui/Control.h"
#include "ui/TextControls.h"

namespace {

using namespace screentest;

constexpr int kPanelData = 900;

struct LoadSavePanelTest : ScreensTest {
    CFileSaver store;
    std::unique_ptr<CLoadSaveSlideOut> panel;

    // The track file panel's controls: back, delete, page up and down, a caption, the two
    // locations, nine lines, eight unused places, one line up and down.
    void DefinePanels() override {
        ScreensTest::DefinePanels();
        std::vector<ControlSpec> controls = {
            {CControl::kPush, 10, 10, 40, 20},      {CControl::kPush, 60, 10, 40, 20},
            {CControl::kPush, 110, 10, 40, 20},     {CControl::kPush, 160, 10, 40, 20},
            {CControl::kTextBox, 210, 10, 100, 20}, {CControl::kToggle, 320, 10, 40, 20},
            {CControl::kToggle, 370, 10, 40, 20}};
        for (int line = 0; line < CLoadSaveSlideOut::kLines; ++line)
            controls.push_back({CControl::kTextBox, 10, 40 + 22 * line, 200, 20});
        for (int i = 0; i < 6; ++i) controls.push_back({-1, 0, 0, 0, 0});
        controls.push_back({CControl::kPush, 220, 40, 40, 20});
        controls.push_back({CControl::kPush, 220, 70, 40, 20});
        DefinePanel(host, kPanelData, 640, 480, -640, controls);
    }
    void SetUp() override {
        ScreensTest::SetUp();
        store.SetDirectory((dir / "SavedTracks").c_str(), 1);
        store.SetDirectory((dir / "floppy").c_str(), 2);
        store.SetDirectory((dir / "SavedTracks/Images").c_str(), 3);
        std::filesystem::create_directories(dir / "SavedTracks");
        panel = std::make_unique<CLoadSaveSlideOut>(kPanelData, &man, store);
        panel->Init();
    }
    void TearDown() override {
        panel.reset();
        ScreensTest::TearDown();
    }
    void Files(const std::string& folder, const std::vector<std::string>& names) {
        for (const std::string& name : names) dir.Write(folder + "/" + name, "track");
    }
    std::vector<std::string> Saved(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("t" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".trk");
        Files("SavedTracks", names);
        return names;
    }
    std::string Line(int line) {
        auto* box = dynamic_cast<CTextBoxControl*>(panel->GetControl(CLoadSaveSlideOut::kFirstLine + line));
        return box && box->HasText() ? box->GetLaidOutText() : std::string();
    }
    bool Checked(int control) {
        auto* button = dynamic_cast<CToggleButton*>(panel->GetControl(control));
        return button && button->IsOn();
    }
};

TEST_F(LoadSavePanelTest, ListsOnlyTrackFilesByNameAndLeavesOutTheWorkingCopy) {
    Files("SavedTracks", {"beta.trk", "Alpha.trk", "AutoSaved.trk", "autosaved.trk", "notes.txt",
                          "old.trk.bak", ".trk", "gamma.trkx"});
    ASSERT_TRUE(panel->SlideIn(true));
    EXPECT_EQ(panel->GetNames(), (std::vector<std::string>{"Alpha.trk", "beta.trk"}));
    EXPECT_EQ(Line(0), "Alpha");
    EXPECT_EQ(Line(1), "beta");
    EXPECT_EQ(Line(2), "") << "lines past the list are empty";
    EXPECT_TRUE(Checked(CLoadSaveSlideOut::kSavedTracksButton));
    EXPECT_FALSE(Checked(CLoadSaveSlideOut::kFloppyButton));

    // An empty or missing folder lists nothing, and nothing is selected to delete.
    std::filesystem::remove_all(dir / "SavedTracks");
    EXPECT_TRUE(panel->ChooseLocation(filestore::kSavedTracks));
    EXPECT_TRUE(panel->GetNames().empty());
    EXPECT_EQ(Line(0), "");
    EXPECT_FALSE(panel->DeleteSelected());
}

TEST_F(LoadSavePanelTest, ScrollsNineLinesAndSelects) {
    struct Case {
        int files;
        std::vector<int> controls;
        int selected, top;
    };
    using C = CLoadSaveSlideOut;
    const Case cases[] = {
        {14, {C::kPageDown}, 6, 5},  // the top stops where the last line shows the last name
        {14, {C::kPageDown, C::kPageDown, C::kLineDown, C::kLineDown}, 13, 5},
        {14, {C::kPageDown, C::kPageDown, C::kPageUp}, 6, 0},
        {14, {C::kLineDown, C::kFirstLine + 4}, 5, 1},
        {14, {C::kPageUp, C::kLineUp}, 0, 0},
        {5, {C::kPageDown}, 4, 0},       // a short list never scrolls
        {5, {C::kFirstLine + 7}, 0, 0},  // a click below the last name
        {0, {C::kPageDown, C::kFirstLine}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.controls) + " over " + std::to_string(c.files));
        std::filesystem::remove_all(dir / "SavedTracks");
        const std::vector<std::string> names = Saved(c.files);
        panel->ChooseLocation(filestore::kSavedTracks);
        for (int control : c.controls) panel->OnControl(control);
        EXPECT_EQ(panel->GetSelected(), c.selected);
        EXPECT_EQ(panel->GetTop(), c.top);
        if (c.files) { EXPECT_EQ(Line(0), names[size_t(c.top)].substr(0, 3)); }
    }
    // The wheel moves one line: towards the player down, away up.
    panel->SlideIn(true);
    Saved(14);
    panel->ChooseLocation(filestore::kSavedTracks);
    panel->OnWheel(-120);
    panel->OnWheel(-120);
    panel->OnWheel(120);
    EXPECT_EQ(panel->GetSelected(), 1);
    EXPECT_EQ(panel->GetTop(), 1);
}

TEST_F(LoadSavePanelTest, DeletesTheSelectedFileAndKeepsTheSelectionInTheList) {
    const std::vector<std::string> names = Saved(3);
    ASSERT_TRUE(panel->SlideIn(true));
    panel->OnControl(CLoadSaveSlideOut::kFirstLine + 2);
    panel->OnControl(CLoadSaveSlideOut::kDelete);
    EXPECT_FALSE(std::filesystem::exists(dir / ("SavedTracks/" + names[2])));
    EXPECT_TRUE(std::filesystem::exists(dir / ("SavedTracks/" + names[1])));
    EXPECT_EQ(panel->GetNames(), (std::vector<std::string>{names[0], names[1]}));
    EXPECT_EQ(panel->GetSelected(), 1) << "the last name when the deleted one closed the list";
    EXPECT_EQ(Line(2), "");

    // A file gone behind the panel's back: the delete fails and the list stays as shown.
    std::filesystem::remove(dir / ("SavedTracks/" + names[1]));
    EXPECT_FALSE(panel->DeleteSelected());
    EXPECT_EQ(panel->GetNames().size(), 2u);
}

TEST_F(LoadSavePanelTest, ADeletedTrackTakesItsOwnPictureOnly) {
    // "Ring" and "ring" are two tracks, each with its picture where saving puts them.
    Files("SavedTracks", {"Ring.trk", "ring.trk"});
    Files("SavedTracks/Images", {"Ring.tga", "ring.tga"});
    ASSERT_TRUE(panel->SlideIn(true));
    ASSERT_EQ(panel->GetNames(), (std::vector<std::string>{"Ring.trk", "ring.trk"}));
    panel->OnControl(CLoadSaveSlideOut::kFirstLine + 1);
    ASSERT_TRUE(panel->DeleteSelected());
    EXPECT_FALSE(std::filesystem::exists(dir / "SavedTracks/Images/ring.tga"));
    EXPECT_TRUE(std::filesystem::exists(dir / "SavedTracks/Images/Ring.tga"));
    EXPECT_TRUE(std::filesystem::exists(dir / "SavedTracks/Ring.trk"));
    // A track without a picture of its own leaves the other's alone.
    panel->OnControl(CLoadSaveSlideOut::kFirstLine + 0);
    std::filesystem::remove(dir / "SavedTracks/Images/Ring.tga");
    Files("SavedTracks", {"ring.trk"});
    Files("SavedTracks/Images", {"RING.tga"});
    panel->ChooseLocation(filestore::kSavedTracks);
    panel->OnControl(CLoadSaveSlideOut::kFirstLine + 1);
    ASSERT_TRUE(panel->DeleteSelected());
    EXPECT_TRUE(std::filesystem::exists(dir / "SavedTracks/Images/RING.tga"));
}

TEST_F(LoadSavePanelTest, ChoosesTheFloppyDriveOnlyWhenItCanBeRead) {
    Saved(2);
    ASSERT_TRUE(panel->SlideIn(true));
    panel->OnControl(CLoadSaveSlideOut::kPageDown);

    // No disk: the panel stays on the saved tracks, listed afresh from the top.
    panel->OnControl(CLoadSaveSlideOut::kFloppyButton);
    EXPECT_EQ(panel->GetLocation(), filestore::kSavedTracks);
    EXPECT_EQ(panel->GetNames().size(), 2u);
    EXPECT_EQ(panel->GetSelected(), 0);
    EXPECT_TRUE(Checked(CLoadSaveSlideOut::kSavedTracksButton));

    Files("floppy", {"disk.trk", "AutoSaved.trk"});
    panel->OnControl(CLoadSaveSlideOut::kFloppyButton);
    EXPECT_EQ(panel->GetLocation(), filestore::kRemovableMedia);
    EXPECT_EQ(panel->GetNames(), std::vector<std::string>{"disk.trk"});
    EXPECT_TRUE(Checked(CLoadSaveSlideOut::kFloppyButton));
    EXPECT_FALSE(Checked(CLoadSaveSlideOut::kSavedTracksButton));
    panel->DeleteSelected();
    EXPECT_FALSE(std::filesystem::exists(dir / "floppy/disk.trk")) << "deleted from the floppy";

    panel->OnControl(CLoadSaveSlideOut::kSavedTracksButton);
    EXPECT_EQ(panel->GetLocation(), filestore::kSavedTracks);
    EXPECT_EQ(panel->GetNames().size(), 2u);
}

TEST_F(LoadSavePanelTest, BackSlidesOutAndTellsTheGame) {
    ASSERT_TRUE(panel->SlideIn(true));
    EXPECT_FALSE(events.GetMessage(ZANKMSG_STATE_LOADSAVE_DEACTIVATED, nullptr, false));
    panel->OnControl(CLoadSaveSlideOut::kBack);
    EXPECT_FALSE(panel->IsActive());
    EXPECT_TRUE(events.GetMessage(ZANKMSG_STATE_LOADSAVE_DEACTIVATED, nullptr, true));
    // A panel already gone says nothing more.
    panel->SlideOut(true);
    EXPECT_FALSE(events.GetMessage(ZANKMSG_STATE_LOADSAVE_DEACTIVATED, nullptr, false));
}

}  // namespace
