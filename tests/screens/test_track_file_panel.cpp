// The track file screen over a file store in a temporary folder: which tracks each race mode
// lists, paging, choosing a race's track, and the editor's load, save and delete by copying
// files; the thumbnail and its fallback; the thumbnail's TGA bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "assets/FileSaver.h"
#include "platform/tga.h"
#include "render/CameraController.h"
#include "render/EngineMan.h"
#include "render/SurfaceMan.h"
#include "screens/TrackFilePanel.h"
#include "screens/TrackThumbnail.h"
#include "ui/TextControls.h"

#include "ScreensFixture.h"

using namespace screentest;
namespace fs = std::filesystem;

namespace {

struct ProgressShell : FakeShell {
    int progress = 0;
    int GetCampaignProgress() override { return progress; }
};

struct EditorHost : CTrackFileHost {
    CFileSaver* store = nullptr;
    int selectorMode = -1;
    std::string editorName;
    int reloads = 0, saved = 0, unchanged = 0;
    int failingReloads = 0;  // the next reloads that fail (a record the editor cannot open)
    CFileSaver* GetFileStore() override { return store; }
    int GetSelectorMode() override { return selectorMode; }
    void SetSelectorMode(int mode) override { selectorMode = mode; }
    bool ReloadAutoSave() override {
        ++reloads;
        if (failingReloads > 0) {
            --failingReloads;
            return false;
        }
        return true;
    }
    void SetEditorTrackUnchanged() override { ++unchanged; }
    void SetEditorTrackName(const std::string& name) override { editorName = name; }
    void SetEditorTrackSaved() override { ++saved; }
};

// A track record with its header: grid size (0: 8 x 8), theme, and whether its route is whole.
std::vector<uint8_t> Track(int grid, int theme, bool complete, uint8_t fill = 0) {
    std::vector<uint8_t> t(CTrackFileList::kTrackBytes, fill);
    for (int i = 0; i < 4; ++i) {
        t[12 + i] = uint8_t(trackrecord::kCurrentVersion >> (8 * i));
        t[20 + i] = uint8_t(grid >> (8 * i));
        t[24 + i] = uint8_t(theme >> (8 * i));
    }
    t[65572] = complete ? 1 : 0;
    return t;
}

struct TrackFilePanel : ScreensTest {
    ProgressShell progressShell;
    EditorHost editor;
    CFileSaver store;
    TempDir files;

    void DefinePanels() override {
        ScreensTest::DefinePanels();
        // Back, OK, page up and down, caption, two folders, nine lines, the name box.
        std::vector<ControlSpec> c = {
            {CControl::kPush, 10, 400, 40, 20},     {CControl::kPush, 60, 400, 40, 20},
            {CControl::kPush, 500, 10, 40, 20},     {CControl::kPush, 500, 400, 40, 20},
            {CControl::kTextBox, 160, 10, 300, 20}, {CControl::kToggle, 10, 50, 40, 20},
            {CControl::kToggle, 10, 80, 40, 20}};
        for (int i = 0; i < 9; ++i) c.push_back({CControl::kTextBox, 500, 40 + 30 * i, 120, 24});
        c.push_back({CControl::kTextEdit, 10, 150, 120, 20});
        for (int mode : {0, 1}) {
            const int id = mode == 0 ? 37600 : 37500;
            DefinePanel(host, id, 640, 480, -640, c);
            host.SetInt(id, 121, 20, CTrackFileSlideOut::kNameBox);
        }
        const std::pair<int, const char*> names[] = {
            {7600, "CityLoop"},   {7601, "CityRing"},   {7602, "DesertLoop"}, {7603, "DesertRing"},
            {7604, "JungleLoop"}, {7605, "JungleRing"}, {7606, "IceLoop"},    {7607, "IceRing"}};
        for (const auto& [id, text] : names) host.texts[id] = text;
        for (int id : {37540, 37541, 37542, 37543}) host.assets[id] = FlatTGA(32, 32, 10, 20, 30);
    }
    void SetUp() override {
        ScreensTest::SetUp();
        progressShell.man = &man;
        SetShellServices(&progressShell);
        // As the game sets them: the folder it runs in, a backslash, the location's own names.
        const char* dirs[7] = {"",           "SavedTracks",       "", "SavedTracks\\Images", "",
                               "GameTracks", "GameTracks\\Images"};
        for (int l = 0; l < 7; ++l) store.SetDirectory((files.Path() + "\\" + dirs[l]).c_str(), l);
        store.SetDirectory((files.Path() + "/no-floppy/").c_str(), 2);
        editor.store = &store;
        SetTrackFileHost(&editor);
    }
    void TearDown() override {
        SetTrackFileHost(nullptr);
        ScreensTest::TearDown();
    }

    void Put(int location, const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(store.SaveFile(name.c_str(), location, bytes.data(), uint32_t(bytes.size()), true));
    }
    // The game's tracks: a ring (8 x 8) and a loop (16 x 16) of every theme.
    void PutGameTracks() {
        const char* themes[4] = {"jungle", "ice", "desert", "city"};
        for (int t = 0; t < 4; ++t) {
            Put(5, std::string(themes[t]) + " ring.trk", Track(0, t, true));
            Put(5, std::string(themes[t]) + " loop.trk", Track(1, t, true));
        }
    }
    CTrackFileSlideOut* Panel() { return dynamic_cast<CTrackFileSlideOut*>(man.FindSlideOut(11)); }
    void Open(int raceMode, int selectorMode = -1) {
        states->SetRaceMode(raceMode);
        editor.selectorMode = selectorMode;
        Enter(STATE_TRACK_FILE);
        ASSERT_EQ(man.GetCurrentIndex(), 11);
    }
    std::vector<std::string> Listed() {
        std::vector<std::string> out;
        const CTrackFileList* list = Panel()->GetList();
        for (int i = 0; list && i < list->GetCount(); ++i) out.push_back(list->GetEntry(i).displayName);
        return out;
    }
    void Type(const std::string& text) {
        for (char c : text) Panel()->OnChar(static_cast<unsigned char>(c));
    }
    void ClearName() {
        for (int i = 0; i < 30; ++i) Panel()->OnChar(8);
    }
    bool Exists(const std::string& rel) { return fs::exists(files / rel); }
    // Waits for the shown box, answers it, and lets the panel see the answer.
    void Answer(int button) {
        Run(21);
        AnswerBox(button);
        Run(2);
    }
};

}  // namespace

TEST_F(TrackFilePanel, EachRaceListsItsTracksOfTheOpenedThemes) {
    PutGameTracks();
    Put(1, "mine big.trk", Track(1, 3, true));
    Put(1, "mine small.trk", Track(0, 2, true));
    Put(1, "unfinished.trk", Track(1, 2, false));
    const struct {
        int raceMode, progress;
        std::vector<std::string> listed;
    } cases[] = {
        // Single race: complete 16 x 16 tracks, the game's of city and desert until jungle opens.
        {2, 0, {"mine big", "city loop", "desert loop"}},
        {2, 10, {"mine big", "city loop", "desert loop", "jungle loop"}},
        {2, 15, {"mine big", "city loop", "desert loop", "ice loop", "jungle loop"}},
        // Multiplayer: complete 8 x 8 tracks.
        {4, 0, {"mine small", "city ring", "desert ring"}},
        // The editor: its own tracks of both sizes, whole or not, and no game tracks.
        {1, 0, {"mine big", "mine small", "unfinished"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "race mode " << c.raceMode << " progress " << c.progress);
        progressShell.progress = c.progress;
        Open(c.raceMode);
        EXPECT_EQ(Listed(), c.listed);
        EXPECT_EQ(Panel()->GetFolder(), filestore::kSavedTracks);
        states->SetState(STATE_MAIN_SCREEN2);
        Run(21);
    }
}

TEST_F(TrackFilePanel, PagingKeepsTheSelectionInTheListAndTheTopOnAFullPage) {
    using P = CTrackFileSlideOut;
    const struct {
        int count;
        std::vector<int> moves;
        int selection, top;
    } cases[] = {
        {5, {P::kPageDown}, 4, 0},
        {20, {P::kPageDown, P::kPageDown}, 12, 11},
        {20, {P::kPageDown, P::kPageDown, P::kPageUp}, 6, 5},
        // A line's step moves the top with the selection while a full page remains below it.
        {20, {P::kLineDown, P::kLineDown, P::kLineUp}, 1, 1},
        {20, {P::kPageDown, P::kFirstLine + 3}, 9, 6},
        {0, {P::kPageDown, P::kLineUp}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " tracks");
        fs::remove_all(files / "SavedTracks");
        for (int i = 0; i < c.count; ++i)
            Put(1, "track " + std::string(1, char('a' + i)) + ".trk", Track(1, 3, true));
        Open(2);
        for (int m : c.moves) Panel()->OnControl(m);
        EXPECT_EQ(Panel()->GetSelection(), c.selection);
        EXPECT_EQ(Panel()->GetTop(), c.top);
        states->SetState(STATE_MAIN_SCREEN2);
        Run(21);
    }
    // The wheel moves by lines.
    Open(2);
    Panel()->OnWheel(-120);
    EXPECT_EQ(Panel()->GetSelection(), 0);  // the last list had no tracks
}

TEST_F(TrackFilePanel, OkChoosesTheSelectedTrackOnlyAndBackReturnsByRaceMode) {
    PutGameTracks();
    Open(4);
    ASSERT_EQ(Listed(), (std::vector<std::string>{"city ring", "desert ring"}));
    // A blank line chooses nothing: OK stays on the panel.
    Panel()->OnControl(CTrackFileSlideOut::kFirstLine + 5);
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    EXPECT_EQ(states->GetState(), STATE_TRACK_FILE);
    Panel()->OnControl(CTrackFileSlideOut::kFirstLine + 1);
    EXPECT_EQ(Panel()->GetName(), "desert ring");
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    EXPECT_EQ(states->GetState(), STATE_DRIVER_INFO);
    EXPECT_STREQ(states->GetHeldRaceSetup().trackFile, "desert ring.trk");
    EXPECT_EQ(states->GetHeldRaceSetup().trackFolder, 5);
    EXPECT_EQ(states->GetHeldRaceSetup().worldTheme, 2);

    const struct {
        int raceMode, state;
    } backs[] = {{2, STATE_MAIN_SCREEN2}, {4, STATE_MULTIPLAYER}, {1, STATE_CONSTRUCTION}};
    for (const auto& b : backs) {
        SCOPED_TRACE(testing::Message() << "race mode " << b.raceMode);
        Open(b.raceMode, 0);
        Panel()->OnControl(CTrackFileSlideOut::kBack);
        EXPECT_EQ(states->GetState(), b.state);
        EXPECT_EQ(editor.selectorMode, b.raceMode == 1 ? -1 : 0);
        Run(21);
    }
}

TEST_F(TrackFilePanel, SavesTakeFreeDefaultNamesAndAskBeforeOverwriting) {
    // Three saves of an unnamed 8 x 8 desert track.
    Put(1, "AutoSaved.trk", Track(0, 2, true, 7));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        Put(3, "AutoSaved.tga", FlatTGA(4, 4, 1, 2, 3));
        Open(1, 1);
        ASSERT_EQ(Panel()->GetPanelMode(), CTrackFileSlideOut::kSave);
        EXPECT_EQ(Panel()->GetName(), "DesertRing" + std::to_string(n));
        Panel()->OnChar(13);  // Return acts as OK
        EXPECT_EQ(states->GetState(), STATE_CONSTRUCTION);
        EXPECT_EQ(editor.editorName, "DesertRing" + std::to_string(n));
        EXPECT_TRUE(Exists("SavedTracks/DesertRing" + std::to_string(n) + ".trk"));
        // The working copy's thumbnail moves to the saved name.
        EXPECT_TRUE(Exists("SavedTracks/Images/DesertRing" + std::to_string(n) + ".tga"));
        EXPECT_FALSE(Exists("SavedTracks/Images/AutoSaved.tga"));
        Run(21);
    }
    EXPECT_EQ(editor.saved, 3);

    // Characters a file name cannot hold are dropped; saving over a name asks first.
    Open(1, 1);
    ClearName();
    Type("Desert*Ring.1");
    EXPECT_EQ(Panel()->GetName(), "DesertRing1");
    Put(1, "AutoSaved.trk", Track(0, 2, true, 9));
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    EXPECT_TRUE(Panel()->IsWaiting());
    Answer(2);
    EXPECT_FALSE(Panel()->IsWaiting());
    std::vector<uint8_t> kept;
    ASSERT_TRUE(store.LoadFile(1, "DesertRing1.trk", kept));
    EXPECT_EQ(kept[100], 7);  // the second answer keeps the old track
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    Answer(1);
    ASSERT_TRUE(store.LoadFile(1, "DesertRing1.trk", kept));
    EXPECT_EQ(kept[100], 9);
    EXPECT_EQ(states->GetState(), STATE_CONSTRUCTION);
}

// The name box clicks for each key that changes the name (the text field's own sound); a
// character a name cannot hold, a backspace on an empty name and a letter past the box's length
// change nothing and stay silent.
TEST_F(TrackFilePanel, EachKeyThatChangesTheNameClicks) {
    constexpr int kClick = 50102;
    const auto clicks = [&] { return int(std::count(host.sounds.begin(), host.sounds.end(), kClick)); };
    Put(1, "AutoSaved.trk", Track(0, 2, true));
    Open(1, 1);
    ClearName();
    host.sounds.clear();
    Type("ab*.c");
    EXPECT_EQ(clicks(), 3);
    for (int i = 0; i < 4; ++i) Panel()->OnChar(8);  // three letters, then nothing to rub out
    EXPECT_EQ(clicks(), 6);
    Type(std::string(25, 'W'));  // the box holds 20
    EXPECT_EQ(Panel()->GetName(), std::string(20, 'W'));
    EXPECT_EQ(clicks(), 26);
}

TEST_F(TrackFilePanel, EmptyAndWorkingCopyNamesAreRefusedAndTheWorkingCopyKept) {
    Put(1, "AutoSaved.trk", Track(1, 3, true, 5));
    Put(3, "AutoSaved.tga", FlatTGA(4, 4, 1, 2, 3));
    for (const std::string name : {"", "autosaved"}) {
        SCOPED_TRACE(name);
        Open(1, 1);
        ClearName();
        Type(name);
        Panel()->OnControl(CTrackFileSlideOut::kOk);
        EXPECT_TRUE(Panel()->IsWaiting());  // the save-failed box
        EXPECT_EQ(man.FindSlideOut(CSlideOutMan::kMessageBox)->GetSpeech(), 57181);
        Answer(1);
        EXPECT_FALSE(Panel()->IsWaiting());
        EXPECT_EQ(states->GetState(), STATE_TRACK_FILE);
        EXPECT_EQ(fs::file_size(files / "SavedTracks/AutoSaved.trk"), CTrackFileList::kTrackBytes);
        EXPECT_TRUE(Exists("SavedTracks/Images/AutoSaved.tga"));
        EXPECT_EQ(editor.saved, 0);
        states->SetState(STATE_MAIN_SCREEN);
        Run(21);
    }
}

TEST_F(TrackFilePanel, LoadingALockedThemeKeepsTheWorkingCopy) {
    Put(1, "AutoSaved.trk", Track(1, 3, true, 5));
    Put(1, "vines.trk", Track(0, 0, true, 6));
    Open(1, 0);
    ASSERT_EQ(Panel()->GetPanelMode(), CTrackFileSlideOut::kLoad);
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    EXPECT_TRUE(Panel()->IsWaiting());  // the theme-locked box
    Answer(1);
    std::vector<uint8_t> working;
    ASSERT_TRUE(store.LoadFile(1, "AutoSaved.trk", working));
    EXPECT_EQ(working[100], 5);
    EXPECT_EQ(editor.reloads, 0);

    progressShell.progress = 10;
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    EXPECT_EQ(states->GetState(), STATE_CONSTRUCTION);
    ASSERT_TRUE(store.LoadFile(1, "AutoSaved.trk", working));
    EXPECT_EQ(working[100], 6);
    EXPECT_EQ(editor.reloads, 1);
    EXPECT_EQ(editor.editorName, "vines");
    EXPECT_EQ(editor.selectorMode, -1);
}

TEST_F(TrackFilePanel, DeleteAsksAndTakesTheThumbnailToo) {
    Put(1, "old.trk", Track(1, 3, true));
    Put(3, "old.tga", FlatTGA(4, 4, 1, 2, 3));
    Put(1, "other.trk", Track(1, 3, true));
    Open(1, 2);
    ASSERT_EQ(Panel()->GetPanelMode(), CTrackFileSlideOut::kDelete);
    ASSERT_EQ(Panel()->GetName(), "old");
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    Answer(2);
    EXPECT_TRUE(Exists("SavedTracks/old.trk"));
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    Answer(1);
    EXPECT_FALSE(Exists("SavedTracks/old.trk"));
    EXPECT_FALSE(Exists("SavedTracks/Images/old.tga"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"other"}));
}

// The picture of a deleted track goes with it: the last one deleted leaves the place empty, a
// smaller picture leaves nothing of a larger one before it.
TEST_F(TrackFilePanel, ADeletedTracksPictureLeavesTheScreen) {
    const uint16_t red = Rgb565(200, 10, 10);
    struct Case {
        const char* name;
        bool another;  // a second track, with a small picture of its own, stays
    };
    for (const Case& c : {Case{"the last track", false}, Case{"one of two", true}}) {
        SCOPED_TRACE(c.name);
        Put(1, "big.trk", Track(1, 3, true));
        Put(3, "big.tga", FlatTGA(320, 320, 200, 10, 10));
        if (c.another) {
            Put(1, "small.trk", Track(1, 3, true));
            Put(3, "small.tga", FlatTGA(16, 16, 10, 10, 200));
        }
        Open(1, 2);
        ASSERT_EQ(Panel()->GetName(), "big");
        pf::Surface* picture = Panel()->GetOverlay()->GetSurface();
        ASSERT_EQ(PixelOf(picture, 160 + 300, 80 + 300), red);
        Panel()->OnControl(CTrackFileSlideOut::kOk);
        Answer(1);
        ASSERT_FALSE(Exists("SavedTracks/big.trk"));
        EXPECT_NE(PixelOf(picture, 160 + 300, 80 + 300), red);
        EXPECT_NE(PixelOf(picture, 160 + 100, 80 + 20), red);
        if (c.another) {
            EXPECT_EQ(PixelOf(picture, 160 + 2, 80 + 2), Rgb565(10, 10, 200)) << "the other track's picture";
            Panel()->OnControl(CTrackFileSlideOut::kOk);
            Answer(1);
        }
        Enter(STATE_CONSTRUCTION);
    }
}

// Only the save screen takes a typed name: the name box of the others shows no caret.
TEST_F(TrackFilePanel, TheCaretShowsOnlyWhereANameIsTyped) {
    Put(1, "one.trk", Track(1, 3, true));
    Put(1, "two.trk", Track(1, 3, true));
    PutGameTracks();
    progressShell.progress = 21;
    for (int id : {37600, 37500}) host.SetInt(id, 119, 1, CTrackFileSlideOut::kNameBox);  // a caret
    struct Case {
        const char* name;
        int raceMode, selectorMode;
        bool caret;
    };
    for (const Case& c : {Case{"race", 2, -1, false}, Case{"load", 1, 0, false}, Case{"delete", 1, 2, false},
                          Case{"save", 1, 1, true}}) {
        SCOPED_TRACE(c.name);
        Open(c.raceMode, c.selectorMode);
        auto* box = dynamic_cast<CTextEditControl*>(Panel()->GetControl(CTrackFileSlideOut::kNameBox));
        ASSERT_NE(box, nullptr);
        bool caret = false;
        for (int step = 0; step < 6; ++step) {
            Panel()->OnControl(step % 2 ? CTrackFileSlideOut::kLineUp : CTrackFileSlideOut::kLineDown);
            Run(1);
            // Each drawing of the box (the screen's repaints) shows the caret or not.
            for (int draw = 0; draw < 2; ++draw) {
                box->Draw(true);
                const std::string& shown = box->GetShownText();
                caret = caret || (!shown.empty() && shown.back() == '_');
            }
        }
        EXPECT_EQ(caret, c.caret);
        Enter(STATE_MAIN_SCREEN);
    }
}

TEST_F(TrackFilePanel, ThumbnailsFallBackToTheThemePicture) {
    PutGameTracks();
    Put(6, "city loop.tga", FlatTGA(320, 320, 200, 10, 10));
    std::vector<uint8_t> cut = FlatTGA(320, 320, 10, 200, 10);
    cut.resize(cut.size() / 2);
    Put(6, "desert loop.tga", cut);
    Open(2);
    ASSERT_EQ(Listed(), (std::vector<std::string>{"city loop", "desert loop"}));
    EXPECT_EQ(Panel()->GetThumbnail(), CTrackFileSlideOut::kStoreThumbnail);
    Panel()->OnControl(CTrackFileSlideOut::kLineDown);
    EXPECT_EQ(Panel()->GetThumbnail(), 37541);  // a damaged picture: the desert's own
    // No removable drive: the list stays on the saved tracks.
    Panel()->OnControl(CTrackFileSlideOut::kFolderFloppy);
    EXPECT_EQ(Panel()->GetFolder(), filestore::kSavedTracks);
    Run(22);
}

TEST(TrackFileNames, TypedNamesBecomeUtf8FileNamesAndBack) {
    const std::string typed = "Caf\xE9 \xDF";
    const std::string file = CTrackFileSlideOut::NameToFile(typed);
    EXPECT_EQ(file, "Caf\xC3\xA9 \xC3\x9F");
    EXPECT_EQ(CTrackFileSlideOut::FileToName(file), typed);
    for (int c :
         std::initializer_list<int>{9, 10, 27, 127, '"', '*', '.', '/', ':', '<', '>', '?', '\\', '|'})
        EXPECT_FALSE(CTrackFileSlideOut::AcceptsNameChar(c)) << c;
    for (int c : std::initializer_list<int>{'a', ' ', '-', 0xE9})
        EXPECT_TRUE(CTrackFileSlideOut::AcceptsNameChar(c)) << c;
}

TEST(TrackThumbnailTga, TheGridPartBecomesA320SquareBottomRowFirst) {
    pf::DirectDraw* dd = nullptr;
    ASSERT_EQ(pf::DirectDrawCreate(nullptr, &dd), pf::DD_OK);
    for (bool is565 : {true, false}) {
        SCOPED_TRACE(is565 ? "565" : "555");
        pf::PixelFormat format = is565 ? pf::PixelFormatRGB565() : pf::PixelFormatRGB555();
        pf::Surface* s = CSurfaceMan::CreateDDSurface(dd, 640, 480, &format, false, false);
        ASSERT_NE(s, nullptr);
        pf::SurfaceDesc d;
        ASSERT_EQ(s->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::DD_OK);
        // Top half of the grid's part white-ish red, bottom half pure blue.
        const pf::Rect part = CTrackThumbnail::GridRect(0, 0);
        const uint16_t red = is565 ? 0xF800 : 0x7C00, blue = 0x001F;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x] =
                    y < (part.top + part.bottom) / 2 ? red : blue;
        s->Unlock();
        const std::vector<uint8_t> tga = CTrackThumbnail::Encode(s, part, is565);
        ASSERT_EQ(tga.size(), 307218u);
        const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 1, 0x40, 1, 24, 0};
        EXPECT_TRUE(std::equal(header, header + 18, tga.begin()));
        // The file's first row is the picture's bottom (blue), its last the top (red): B, G, R.
        EXPECT_EQ(tga[18], 0xF8);
        EXPECT_EQ(tga[20], 0);
        const size_t last = 18 + 319 * 320 * 3;
        EXPECT_EQ(tga[last], 0);
        EXPECT_EQ(tga[last + 2], 0xF8);
        pf::TgaImage image;
        EXPECT_EQ(pf::DecodeTga(tga.data(), tga.size(), image), pf::TgaResult::Ok);
        s->Release();
    }
    // A part outside the surface gives no picture.
    EXPECT_TRUE(CTrackThumbnail::Encode(nullptr, {0, 0, 10, 10}, true).empty());
    dd->Release();
}

TEST(TrackThumbnailRender, TheTopViewIsStoredBesideTheTracksAndTheCameraPutBack) {
    CEngineMan engine;
    engine.StartManager();
    ASSERT_TRUE(engine.CreateDevice(nullptr, false, 0));
    ASSERT_TRUE(engine.CreateScene());
    CCameraController* camera = engine.GetCameraController();
    camera->SetPosition(10.0f, 20.0f, 30.0f);
    TempDir dir;
    CFileSaver store;
    store.SetDirectory((dir.Path() + "\\SavedTracks\\Images").c_str(), CTrackThumbnail::kLocation);
    {
        CTrackThumbnail thumbnail(engine);
        ASSERT_TRUE(thumbnail.Make("AutoSaved", 1, store));
    }
    EXPECT_EQ(fs::file_size(dir / "SavedTracks/Images/AutoSaved.tga"), 307218u);
    const CVector back = camera->GetPosition();
    EXPECT_FLOAT_EQ(back.x, 10.0f);
    EXPECT_FLOAT_EQ(back.y, 20.0f);
    EXPECT_FLOAT_EQ(back.z, 30.0f);
    engine.StopManager();
}

TEST_F(TrackFilePanel, SaveNamesAndOverwritesDoNotTrustTheListOrTheWorkingCopysHeader) {
    // A working copy whose header holds nonsense takes the current theme's small-grid name.
    Put(1, "AutoSaved.trk", Track(5, 9, true));
    Open(1, 1);
    EXPECT_EQ(Panel()->GetName(), "JungleRing1");
    // A file the list leaves out (not a record's length), in another case, is still asked about.
    Put(1, "Mine.trk", {1, 2, 3});
    ClearName();
    Type("mine");
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    EXPECT_TRUE(Panel()->IsWaiting());
    Answer(2);
    EXPECT_EQ(fs::file_size(files / "SavedTracks/Mine.trk"), 3u);
}

TEST_F(TrackFilePanel, ALoadThatCannotCopyKeepsTheEditorsTrackAndName) {
    Put(1, "town.trk", Track(1, 3, true));
    // The working copy's name is taken by a folder: the copy cannot be written.
    fs::create_directories(files / "SavedTracks/AutoSaved.trk");
    editor.editorName = "mine";
    Open(1, 0);
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    EXPECT_TRUE(Panel()->IsWaiting());
    Answer(1);
    EXPECT_EQ(states->GetState(), STATE_TRACK_FILE);
    EXPECT_EQ(editor.editorName, "mine");
    EXPECT_EQ(editor.reloads, 0);
}

TEST_F(TrackFilePanel, DeleteAndSaveActOnTheChosenTracksOwnFile) {
    // Names the name box cannot hold as they are: longer than its 20 characters, and outside the
    // one-byte characters it edits.
    const std::string longName = "abcdefghijklmnopqrstuvwxyz";
    const std::string prefix = longName.substr(0, 20);
    const std::string foreign = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters beyond Latin-1
    for (const std::string& chosen : {longName, foreign}) {
        SCOPED_TRACE(chosen);
        fs::remove_all(files / "SavedTracks");
        Put(1, "AutoSaved.trk", Track(0, 3, true, 9));
        Put(1, chosen + ".trk", Track(0, 3, true, 1));
        Put(1, prefix + ".trk", Track(0, 3, true, 2));
        auto line = [&] {
            const std::vector<std::string> names = Listed();
            return int(std::find(names.begin(), names.end(), chosen) - names.begin());
        };

        // Saving over the chosen track writes its file, and only it.
        Open(1, 1);
        Panel()->OnControl(CTrackFileSlideOut::kFirstLine + line());
        Panel()->OnControl(CTrackFileSlideOut::kOk);
        ASSERT_TRUE(Panel()->IsWaiting()) << "saving over a listed track asks";
        Answer(1);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(store.LoadFile(1, (chosen + ".trk").c_str(), bytes));
        EXPECT_EQ(bytes[100], 9);
        ASSERT_TRUE(store.LoadFile(1, (prefix + ".trk").c_str(), bytes));
        EXPECT_EQ(bytes[100], 2) << "another track was overwritten";
        int tracks = 0;
        for (const auto& e : fs::directory_iterator(files / "SavedTracks"))
            tracks += e.path().extension() == ".trk";
        EXPECT_EQ(tracks, 3) << "the save made a second file";
        EXPECT_EQ(editor.editorName, CTrackFileSlideOut::FileToName(chosen));
        states->SetState(STATE_MAIN_SCREEN);
        Run(21);

        // Deleting the chosen track deletes its file, and only it.
        Open(1, 2);
        Panel()->OnControl(CTrackFileSlideOut::kFirstLine + line());
        Panel()->OnControl(CTrackFileSlideOut::kOk);
        ASSERT_TRUE(Panel()->IsWaiting()) << "deleting a listed track asks";
        Answer(1);
        EXPECT_FALSE(Exists("SavedTracks/" + chosen + ".trk"));
        EXPECT_TRUE(Exists("SavedTracks/" + prefix + ".trk"));
        states->SetState(STATE_MAIN_SCREEN);
        Run(21);
    }
}

TEST_F(TrackFilePanel, ThumbnailsDifferingOnlyInCaseBelongToTheirOwnTracks) {
    // Two tracks whose names differ only in case; only the first has a picture.
    Put(1, "AutoSaved.trk", Track(0, 3, true, 9));
    Put(1, "Ring.trk", Track(0, 3, true, 1));
    Put(1, "ring.trk", Track(0, 3, true, 2));
    const std::vector<uint8_t> picture = FlatTGA(320, 320, 1, 2, 3);
    Put(3, "Ring.tga", picture);
    auto choose = [&](const std::string& name) {
        const std::vector<std::string> names = Listed();
        const int line = int(std::find(names.begin(), names.end(), name) - names.begin());
        ASSERT_LT(line, int(names.size()));
        Panel()->OnControl(CTrackFileSlideOut::kFirstLine + line);
    };

    // "ring" shows no picture of its own, so not that of "Ring".
    Open(1, 0);
    choose("ring");
    EXPECT_EQ(Panel()->GetThumbnail(), 37540);
    states->SetState(STATE_MAIN_SCREEN);
    Run(21);

    // Saving over "ring" gives "ring" the working copy's picture and leaves "Ring"'s alone.
    Put(3, "AutoSaved.tga", FlatTGA(320, 320, 200, 200, 200));
    Open(1, 1);
    choose("ring");
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    Answer(1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(store.LoadFile(1, "Ring.trk", bytes));
    EXPECT_EQ(bytes[100], 1);
    EXPECT_EQ(fs::file_size(files / "SavedTracks/Images/Ring.tga"), picture.size());
    std::ifstream in(files / "SavedTracks/Images/Ring.tga", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), picture);
    EXPECT_TRUE(Exists("SavedTracks/Images/ring.tga"));
    states->SetState(STATE_MAIN_SCREEN);
    Run(21);

    // Deleting "ring" takes its own picture and leaves "Ring"'s.
    fs::remove(files / "SavedTracks/Images/ring.tga");
    Open(1, 2);
    choose("ring");
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    Answer(1);
    EXPECT_FALSE(Exists("SavedTracks/ring.trk"));
    EXPECT_TRUE(Exists("SavedTracks/Ring.trk"));
    EXPECT_TRUE(Exists("SavedTracks/Images/Ring.tga"));
}

// A listed track that the editor cannot open: the working copy is put back as it was, the editor
// keeps its track and name, and the save-failed box says so.
TEST_F(TrackFilePanel, ALoadTheEditorCannotOpenPutsTheWorkingCopyBack) {
    Put(1, "AutoSaved.trk", Track(1, 3, true, 5));
    Put(1, "town.trk", Track(1, 3, true, 6));
    editor.editorName = "mine";
    editor.failingReloads = 1;
    Open(1, 0);
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    EXPECT_TRUE(Panel()->IsWaiting());
    Answer(1);
    EXPECT_EQ(states->GetState(), STATE_TRACK_FILE);
    EXPECT_EQ(editor.editorName, "mine");
    EXPECT_EQ(editor.unchanged, 0);
    EXPECT_EQ(editor.reloads, 2);  // the failed one, then the working copy again
    std::vector<uint8_t> working;
    ASSERT_TRUE(store.LoadFile(1, "AutoSaved.trk", working));
    EXPECT_EQ(working[100], 5);
    // Loaded, the track has no changes yet.
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    EXPECT_EQ(states->GetState(), STATE_CONSTRUCTION);
    EXPECT_EQ(editor.unchanged, 1);
}

// A file of the saved tracks whose name holds a path (the store reads a backslash as a folder
// separator) is not offered: deleting or saving over it would reach a game track.
TEST_F(TrackFilePanel, ANameThatReachesAnotherFolderIsNotListed) {
    Put(5, "city ring.trk", Track(0, 3, true));
    Put(1, "plain.trk", Track(0, 3, true));
    fs::create_directories(files / "SavedTracks");
    for (const char* name : {"..\\GameTracks\\city ring.trk", "a\\plain.trk", "tab\there.trk", "c:plain.trk"})
        std::ofstream(files / (std::string("SavedTracks/") + name)) << "";
    for (const int selectorMode : {1, 2}) {
        Open(1, selectorMode);
        EXPECT_EQ(Listed(), (std::vector<std::string>{"plain"})) << selectorMode;
        states->SetState(STATE_MAIN_SCREEN);
        Run(21);
    }
    Open(1, 2);
    Panel()->OnControl(CTrackFileSlideOut::kOk);
    Answer(1);
    EXPECT_TRUE(Exists("GameTracks/city ring.trk"));
    EXPECT_FALSE(Exists("SavedTracks/plain.trk"));
}

namespace {

// A name longer than a list line shows cut to fit, ending in "...": the line's word wrap leaves
// out a word longer than the line, and the line was blank. The cut falls between letters: cut
// inside a Cyrillic letter, the name no longer read as UTF-8 and every letter showed as two
// wrong ones. A name that fits shows whole, as the file names it.
TEST_F(TrackFilePanel, ANameLongerThanItsLineShowsCutToFit) {
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string cyrillic = "\xD0\x94";  // one letter, two bytes
    const std::string mixed = "\xD0\xA2\xD1\x80\xD0\xB0\xD1\x81\xD1\x81\xD0\xB0 caf\xC3\xA9";
    const struct {
        const char* name;
        std::string file, shown;  // the lines are 40 characters long
    } cases[] = {
        {"the longest a file name can be", std::string(120, 'L') + " " + std::string(130, 'n'),
         std::string(37, 'L') + "..."},
        {"a Cyrillic name", times(cyrillic, 45), times(cyrillic, 37) + "..."},
        {"Cyrillic and Latin-1 letters that fit", mixed, mixed},
    };
    const std::vector<uint8_t> track = Track(0, 3, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(files / "SavedTracks");
        Put(1, "short.trk", track);
        // Copied in by hand: the store's temporary name beside the longest would be too long.
        std::ofstream(files / ("SavedTracks/" + c.file + ".trk"), std::ios::binary)
            .write(reinterpret_cast<const char*>(track.data()), std::streamsize(track.size()));
        Open(1, 1);
        const std::vector<std::string> listed = Listed();
        ASSERT_EQ(listed.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            auto* box =
                dynamic_cast<CTextBoxControl*>(Panel()->GetControl(CTrackFileSlideOut::kFirstLine + i));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetLaidOutText(), listed[std::size_t(i)] == "short" ? "short" : c.shown);
        }
        states->SetState(STATE_MAIN_SCREEN);
        Run(21);
    }
}

}  // namespace
