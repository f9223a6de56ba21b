#include "screens/TrackFilePanel.h"

#include <algorithm>
#include <cctype>

#include "app/GameStateMan.h"
#include "app/ShellServices.h"
#include "assets/Bitmap.h"
#include "assets/FileSaver.h"
#include "assets/PieceTables.h"
#include "platform/fs.h"
#include "screens/FrontEndWorlds.h"
#include "screens/PanelDrawing.h"
#include "screens/ScreenPanels.h"
#include "screens/TrackThumbnail.h"
#include "ui/Control.h"
#include "ui/TextControls.h"
#include "ui/UiHost.h"

namespace {

constexpr int kPageSteps = 6;

constexpr uint32_t kSavedColour = 0x9DD5A8;  // light green: a track of the saved-tracks folder
constexpr uint32_t kOtherColour = 0xA6A6A6;  // grey: game tracks and the removable drive
constexpr uint32_t kSelectedColour = 0xFFFFFF;
constexpr uint32_t kSeeThrough = 0xFF00FF;  // the overlays' colour key

// Default names by theme (jungle, ice, desert, city), 8 x 8 then 16 x 16.
constexpr int kDefaultNameTexts[4][2] = {{7605, 7604}, {7607, 7606}, {7603, 7602}, {7601, 7600}};
// A theme's picture when a track has no thumbnail of its own.
constexpr int kThemePictures[4] = {37542, 37543, 37541, 37540};

// Help lines of back, OK, the two folders, the list lines and the name box, and the line spoken
// when the panel has slid in, by panel mode (-1 none).
constexpr int kHelpSpeech[4][7] = {{57401, 57250, 57166, 57167, 57253, -1, 57254},
                                   {57168, 57179, 57166, 57167, 57169, -1, 57170},
                                   {57168, 57180, 57158, 57159, 57161, 57151, 57162},
                                   {57168, -1, 57158, 57159, 57161, 57170, -1}};
// The OK button's looks (active, first and second press) by panel mode at 640 x 480; the 800 x 600
// ones are 100 lower.
constexpr int kOkLooks[4][3] = {
    {37603, 37604, 37605}, {37606, 37607, 37608}, {37609, 37610, 37611}, {37633, 37635, 37634}};
constexpr int kCaptionTexts[4] = {7200, 7652, 7653, 7659};

constexpr int kWorkingCopyTrack = 0;  // index into the working copy's two file names
const char* const kWorkingCopy[2] = {"AutoSaved.trk", "AutoSaved.tga"};

int Theme(int theme) { return theme >= 0 && theme < 4 ? theme : -1; }

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

constexpr const char* kTrackEnding = ".trk";

// "name.trk" without its ending.
std::string Stem(const std::string& fileName) {
    const std::size_t n = std::char_traits<char>::length(kTrackEnding);
    return fileName.size() > n ? fileName.substr(0, fileName.size() - n) : std::string();
}

}  // namespace

CTrackFileSlideOut::CTrackFileSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel)
    : CSlideOut(dataId, manager, hasHelpPanel) {}

CTrackFileSlideOut::~CTrackFileSlideOut() = default;

int CTrackFileSlideOut::PanelModeFor(int raceMode, int selectorMode) {
    if (raceMode != RACE_MODE_TEST_DRIVE) return kChoose;
    switch (selectorMode) {
    case CWorldTrackSelectorMan::kSave: return kSave;
    case CWorldTrackSelectorMan::kDelete: return kDelete;
    default: return kLoad;
    }
}

int CTrackFileSlideOut::FilterFor(int raceMode) {
    switch (raceMode) {
    case RACE_MODE_TEST_DRIVE:
        return CTrackFileList::kSmallGrids | CTrackFileList::kLargeGrids | CTrackFileList::kAnyFlagByte;
    case RACE_MODE_MULTIPLAYER: return CTrackFileList::kSmallGrids;
    default: return CTrackFileList::kLargeGrids;
    }
}

bool CTrackFileSlideOut::IsThemeOpen(int theme, int progress) {
    if (theme == theme::kJungle) return progress >= 10;
    if (theme == theme::kIce) return progress >= 15;
    return true;
}

bool CTrackFileSlideOut::AcceptsNameChar(int c) {
    // Characters a file name cannot hold, and control characters, which would reach the name.
    switch (c) {
    case '"':
    case '*':
    case '.':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|': return false;
    default: return c >= 32 && c != 127 && c <= 255;
    }
}

std::string CTrackFileSlideOut::NameToFile(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string CTrackFileSlideOut::FileToName(const std::string& fileName) {
    std::string out;
    for (size_t i = 0; i < fileName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(fileName[i]);
        const unsigned char next = i + 1 < fileName.size() ? static_cast<unsigned char>(fileName[i + 1]) : 0;
        if ((c == 0xC2 || c == 0xC3) && (next & 0xC0) == 0x80) {
            out += static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F));
            ++i;
        } else {
            out += static_cast<char>(c);  // any other byte as it is
        }
    }
    return out;
}

std::string CTrackFileSlideOut::GetName() const {
    auto* box = dynamic_cast<CTextEditControl*>(GetControl(kNameBox));
    return box ? box->GetText() : std::string();
}

bool CTrackFileSlideOut::IsWaiting() const {
    for (const Box* b : {&m_overwrite, &m_delete, &m_deleteFailed, &m_saveFailed, &m_themeLocked, &m_floppy})
        if (b->waiting) return true;
    return false;
}

bool CTrackFileSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    for (int i = 0; i < 8; ++i) {
        std::string text;
        UiHost().LoadText(kDefaultNameTexts[i / 2][i % 2], text);
        m_defaultNames[i] = text;
    }
    m_nameTyped = false;
    m_pendingName.clear();
    m_pendingFile.clear();
    m_boxFile.clear();
    m_overwrite.box = std::make_unique<CZankMessageBox>(7493, 7492, 2);
    m_delete.box = std::make_unique<CZankMessageBox>(7998, 7999, 2);
    m_deleteFailed.box = std::make_unique<CZankMessageBox>(7991, 7989, 0);
    m_saveFailed.box = std::make_unique<CZankMessageBox>(7495, 7494, 0);
    for (Box* b : {&m_overwrite, &m_delete, &m_deleteFailed, &m_saveFailed, &m_themeLocked, &m_floppy})
        b->waiting = false;
    m_themeLocked.box.reset();
    m_floppy.box.reset();

    CGameStateMan* states = screens::GameStates();
    const int raceMode = states ? states->GetRaceMode() : -1;
    m_mode = PanelModeFor(raceMode, TrackFileHost().GetSelectorMode());
    m_filter = FilterFor(raceMode);
    if (raceMode == RACE_MODE_SINGLE || raceMode == RACE_MODE_MULTIPLAYER) {
        // The game tracks of the themes the campaign has opened.
        const int progress = ShellServices().GetCampaignProgress();
        if (progress < 10) m_filter |= CTrackFileList::kNoJungle;
        if (progress < 15) m_filter |= CTrackFileList::kNoIce;
    }
    const int* speech = kHelpSpeech[m_mode];
    SetSpeech(speech[6]);
    for (int i = 0; i <= kFolderFloppy; ++i) SetControlSound(i);
    // The name box clicks as each typed key changes the name.
    SetControlSound(kNameBox);
    CSlideOut::SlideIn(immediate);
    HighlightControls();
    // Only the save mode takes a typed name.
    if (CControl* name = GetControl(kNameBox); name && m_mode != kSave) name->Unhighlight();
    DrawControls(true);

    SetUpMode();
    ChooseFolder(filestore::kSavedTracks, false);
    const int controls[6] = {kBack, kOk, kFolderSaved, kFolderFloppy, -1, kNameBox};
    for (int i = 0; i < 6; ++i)
        if (CControl* c = controls[i] >= 0 ? GetControl(controls[i]) : nullptr) c->SetHelpSpeech(speech[i]);
    for (int line = 0; line < kLineCount; ++line)
        if (CControl* c = GetControl(kFirstLine + line)) c->SetHelpSpeech(speech[4]);
    // The name box takes the focus where a name is typed.
    if (auto* name = dynamic_cast<CTextEditControl*>(GetControl(kNameBox)); name && m_mode == kSave)
        name->SetFocus(true);
    return true;
}

void CTrackFileSlideOut::SlideOut(bool immediate) {
    if (IsActive()) {
        if (m_list) m_list->Close();
        for (Box* b : {&m_overwrite, &m_delete, &m_deleteFailed, &m_saveFailed, &m_themeLocked, &m_floppy}) {
            b->box.reset();
            b->waiting = false;
        }
    }
    CSlideOut::SlideOut(immediate);
}

void CTrackFileSlideOut::SetUpMode() {
    const int row = PanelLayoutRow();
    if (CPushButton* ok = PanelButton(*this, kOk)) {
        const int* looks = kOkLooks[m_mode];
        const int shift = row == 1 ? -100 : 0;
        SetButtonLooks(*ok, looks[0] + shift, looks[1] + shift, looks[2] + shift);
        ok->Draw(false);
    }
    SetPanelText(*this, kCaption, kCaptionTexts[m_mode], kSelectedColour);
}

void CTrackFileSlideOut::ChooseFolder(int folder, bool fromButton) {
    (void)fromButton;
    if (folder == filestore::kRemovableMedia) {
        CFileSaver* store = TrackFileHost().GetFileStore();
        int error = 0;
        if (!store || !store->LocationExists(filestore::kRemovableMedia, &error)) {
            folder = filestore::kSavedTracks;
            if (error == CFileSaver::kErrorNotReady && (m_mode == kChoose || m_mode == kLoad)) {
                m_floppy.box = std::make_unique<CZankMessageBox>(7990, 7988, 0);
                m_floppy.Show();
            } else {
                screens::SpeakHelp(57155, 1);
            }
        }
    }
    m_folder = folder;
    if (auto* saved = dynamic_cast<CToggleButton*>(GetControl(kFolderSaved)))
        saved->SetChecked(folder == filestore::kSavedTracks);
    if (auto* floppy = dynamic_cast<CToggleButton*>(GetControl(kFolderFloppy)))
        floppy->SetChecked(folder == filestore::kRemovableMedia);
    RefreshList();
    m_top = m_selection = 0;
    DrawLines();
    ShowFullDetails();
}

void CTrackFileSlideOut::RefreshList() {
    CFileSaver* store = TrackFileHost().GetFileStore();
    if (!store) {
        m_list.reset();
        return;
    }
    m_list = std::make_unique<CTrackFileList>(*store);
    m_list->Refresh(m_folder, m_filter);
    if (m_folder == filestore::kSavedTracks && m_mode == kChoose)
        m_list->Build(filestore::kGameTracks, m_filter);
}

void CTrackFileSlideOut::SetNameBox(const std::string& name, const std::string& fileName) {
    m_boxFile = fileName;
    if (auto* box = dynamic_cast<CTextEditControl*>(GetControl(kNameBox))) box->SetText(name);
}

void CTrackFileSlideOut::DrawLines() {
    const int count = m_list ? m_list->GetCount() : 0;
    for (int line = 0; line < kLineCount; ++line) {
        CTextBoxControl* box = PanelTextBox(*this, kFirstLine + line);
        if (!box) continue;
        const int entry = m_top + line;
        int32_t background = 0;
        UiHost().GetDataInt(GetId(), 123, background, kFirstLine + line);
        if (entry < count) {
            const STrackEntry& e = m_list->GetEntry(entry);
            const uint32_t colour = entry == m_selection                    ? kSelectedColour
                                    : e.location == filestore::kSavedTracks ? kSavedColour
                                                                            : kOtherColour;
            box->SetColours(colour, uint32_t(background));
            // The file's own name, cut to the line's length and width: the line's word wrap
            // leaves out a word longer than the line, which would leave the line blank, and a
            // name of wide letters would run out of the line.
            box->SetFittedText(e.shownName);
        } else {
            box->SetColours(kOtherColour, uint32_t(background));
            box->ClearText();
        }
        box->Draw(true);
    }
    if (!m_nameTyped) {
        if (SelectionValid()) {
            const STrackEntry& e = m_list->GetEntry(m_selection);
            SetNameBox(FileToName(e.displayName), e.fileName);
        } else {
            SetNameBox("");
        }
    }
}

void CTrackFileSlideOut::ShowSelectionDetails() {
    if (SelectionValid()) {
        if (m_mode == kSave) return;
        const STrackEntry& e = m_list->GetEntry(m_selection);
        SetNameBox(FileToName(e.displayName), e.fileName);
        DrawThumbnail(&e, e.theme);
    } else if (!m_nameTyped) {
        SetNameBox("");
    }
}

std::string CTrackFileSlideOut::DefaultName(int theme, int gridSize) const {
    // A working copy whose header cannot be read (or holds nonsense) takes the current theme's
    // small-grid name rather than an index outside the table.
    if (Theme(theme) < 0) theme = Theme(ShellServices().GetWorldTheme());
    if (theme < 0) theme = 3;
    if (gridSize != gridsize::kSmall && gridSize != gridsize::kLarge) gridSize = gridsize::kSmall;
    const std::string& base = m_defaultNames[theme * 2 + gridSize];
    for (int n = 1;; ++n) {
        const std::string name = base + std::to_string(n);
        if (!m_list || m_list->FindByName(NameToFile(name)) < 0) return name;
    }
}

void CTrackFileSlideOut::ShowFullDetails() {
    if (m_mode != kSave) {
        ShowSelectionDetails();
        if (!SelectionValid()) DrawThumbnail(nullptr, -1);
        return;
    }
    STrackEntry working;
    CFileSaver* store = TrackFileHost().GetFileStore();
    if (store) CTrackFileList(*store).ReadAutoSavedHeader(working);
    if (!m_nameTyped) SetNameBox(DefaultName(working.theme, working.gridSize));
    working.displayName = working.shownName = "AutoSaved";
    working.location = filestore::kSavedTracks;
    DrawThumbnail(&working, working.theme);
}

void CTrackFileSlideOut::DrawThumbnail(const STrackEntry* entry, int theme) {
    CCompoundOverlay* overlay = GetOverlay();
    const int row = PanelLayoutRow();
    const int x = row == 1 ? 228 : 160, y = row == 1 ? 134 : 80;
    m_thumbnail = kNoThumbnail;
    // The place shows the panel's own picture again first: a smaller picture, or none (the last
    // track deleted), leaves nothing of the one before.
    if (overlay) {
        const pf::Rect place{x, y, x + kThumbnailSide, y + kThumbnailSide};
        overlay->FillRect(kSeeThrough, place);
        int32_t picture = 0;
        if (UiHost().GetDataInt(GetId(), 100, picture, 0) && picture > 0)
            DrawPanelBitmap(*this, picture, x, y, &place);
    }
    if (!entry) return;
    const int imageLocation = entry->location == filestore::kSavedTracks  ? filestore::kSavedImages
                              : entry->location == filestore::kGameTracks ? filestore::kGameImages
                                                                          : -1;
    CFileSaver* store = TrackFileHost().GetFileStore();
    if (store && imageLocation >= 0) {
        if (std::unique_ptr<CBitmap> picture =
                CTrackThumbnail::Read(*store, imageLocation, entry->displayName)) {
            const pf::Rect part{0, 0, std::min(picture->GetWidth(), kThumbnailSide),
                                std::min(picture->GetHeight(), kThumbnailSide)};
            if (overlay) overlay->BlitInto(x, y, picture->GetSurface(), false, &part);
            m_thumbnail = kStoreThumbnail;
            return;
        }
    }
    if (Theme(theme) < 0) return;
    DrawPanelBitmap(*this, kThemePictures[theme], x, y);
    m_thumbnail = kThemePictures[theme];
}

void CTrackFileSlideOut::Move(int control) {
    const int count = m_list ? m_list->GetCount() : 0;
    auto up = [&] {
        if (m_selection > 0) --m_selection;
        if (m_top > 0) --m_top;
    };
    auto down = [&] {
        if (m_selection < count - 1) ++m_selection;
        if (count > kLineCount && m_top < count - kLineCount) ++m_top;
    };
    switch (control) {
    case kPageUp:
        for (int i = 0; i < kPageSteps; ++i) up();
        break;
    case kPageDown:
        for (int i = 0; i < kPageSteps; ++i) down();
        break;
    case kLineUp: up(); break;
    case kLineDown: down(); break;
    default: m_selection = m_top + (control - kFirstLine); break;
    }
    DrawLines();
    ShowSelectionDetails();
}

void CTrackFileSlideOut::OnWheel(int delta) {
    if (delta > 0)
        OnControl(kLineUp);
    else if (delta < 0)
        OnControl(kLineDown);
}

void CTrackFileSlideOut::OnChar(int character) {
    if (m_mode != kSave || IsWaiting()) return;
    if (character == 13) {
        OnControl(kOk);
        return;
    }
    // Backspace edits the name; other refused characters are dropped.
    if (character != 8 && !AcceptsNameChar(character)) return;
    m_nameTyped = true;
    m_boxFile.clear();  // the name is the player's now, no longer a listed track's
    if (CControl* box = GetControl(kNameBox)) box->OnChar(character);
}

void CTrackFileSlideOut::OnControl(int index) {
    if (IsWaiting()) return;
    switch (index) {
    case kBack: {
        CGameStateMan* states = screens::GameStates();
        switch (states ? states->GetRaceMode() : -1) {
        case RACE_MODE_TEST_DRIVE:
            TrackFileHost().SetSelectorMode(CWorldTrackSelectorMan::kNone);
            screens::SetState(STATE_CONSTRUCTION);
            break;
        case RACE_MODE_MULTIPLAYER: screens::SetState(STATE_MULTIPLAYER); break;
        default: screens::SetState(STATE_MAIN_SCREEN2); break;
        }
        break;
    }
    case kOk: OnOk(); break;
    case kFolderSaved: ChooseFolder(filestore::kSavedTracks, true); break;
    case kFolderFloppy: ChooseFolder(filestore::kRemovableMedia, true); break;
    case kPageUp:
    case kPageDown:
    case kLineUp:
    case kLineDown: Move(index); break;
    default:
        if (index >= kFirstLine && index < kFirstLine + kLineCount) Move(index);
        break;
    }
}

std::string CTrackFileSlideOut::ExistingFile(const std::string& wanted) const {
    // The file itself, whatever its size and the case of its name: a file the list leaves out
    // is still overwritten by a save. The exact name first.
    CFileSaver* store = TrackFileHost().GetFileStore();
    if (!store) return {};
    std::vector<std::string> names;
    store->ScanDirectory(names, m_folder, "*");
    if (std::find(names.begin(), names.end(), wanted) != names.end()) return wanted;
    for (const std::string& n : names)
        if (SameNoCase(n, wanted)) return n;
    return {};
}

std::string CTrackFileSlideOut::TargetFile() const {
    std::string file = m_boxFile;
    if (file.empty()) {
        const std::string name = GetName();
        if (name.empty()) return {};
        file = NameToFile(name) + kTrackEnding;
        if (std::string existing = ExistingFile(file); !existing.empty()) file = existing;
    }
    // An empty name saves a file the list never shows, and the working copy's own name would
    // copy it onto itself: both are refused.
    const std::string stem = Stem(file);
    if (stem.empty() || SameNoCase(stem, "AutoSaved")) return {};
    return file;
}

void CTrackFileSlideOut::OnOk() {
    switch (m_mode) {
    case kChoose: {
        // A blank line or an empty list chooses nothing.
        if (!SelectionValid()) return;
        const STrackEntry& e = m_list->GetEntry(m_selection);
        if (CGameStateMan* states = screens::GameStates()) {
            states->SetTrackFile(e.fileName.c_str(), e.location);
            states->SetSelectedTrackTheme(e.theme);
        }
        screens::SetState(STATE_DRIVER_INFO);
        break;
    }
    case kLoad: Load(); break;
    case kSave: {
        m_pendingFile = TargetFile();
        m_pendingName = m_boxFile.empty() ? GetName() : FileToName(Stem(m_pendingFile));
        // A refused name is refused at once, not first offered for overwriting.
        if (!m_pendingFile.empty() && !ExistingFile(m_pendingFile).empty())
            m_overwrite.Show();
        else
            SaveNow();
        break;
    }
    case kDelete: {
        // A listed track's own file, or the file of a typed name that the list holds.
        m_pendingFile = m_boxFile;
        if (m_pendingFile.empty() && m_list && !GetName().empty()) {
            const int found = m_list->FindByName(NameToFile(GetName()));
            if (found >= 0) m_pendingFile = m_list->GetEntry(found).fileName;
        }
        if (!m_pendingFile.empty()) m_delete.Show();
        break;
    }
    default: break;
    }
}

void CTrackFileSlideOut::Load() {
    if (!SelectionValid()) return;
    const STrackEntry& e = m_list->GetEntry(m_selection);
    if (!IsThemeOpen(e.theme, ShellServices().GetCampaignProgress())) {
        m_themeLocked.box =
            std::make_unique<CZankMessageBox>(e.gridSize == gridsize::kSmall ? 7984 : 7983, 7985, 0);
        m_themeLocked.Show();
        return;
    }
    CFileSaver* store = TrackFileHost().GetFileStore();
    const char* working = kWorkingCopy[kWorkingCopyTrack];
    // The working copy as it is, to be put back when the chosen track does not load: the
    // editor would otherwise open an empty track under that track's name, the player's work gone.
    std::vector<uint8_t> before;
    const bool hadWorking =
        store && store->LoadFile(filestore::kSavedTracks, working, before, CTrackFileList::kTrackBytes + 1);
    // A failed copy keeps the editor's track and its name: a later save under the chosen name
    // would otherwise overwrite that track with the old working copy.
    if (!store || !CTrackFileList::IsPlainFileName(e.fileName) ||
        !store->CopyFile(e.location, e.fileName.c_str(), filestore::kSavedTracks, working)) {
        ShowSaveFailed();
        return;
    }
    if (!TrackFileHost().ReloadAutoSave()) {
        if (hadWorking)
            store->SaveFile(working, filestore::kSavedTracks, before.data(), uint32_t(before.size()));
        else
            store->DeleteFile(filestore::kSavedTracks, working);
        TrackFileHost().ReloadAutoSave();
        ShowSaveFailed();
        return;
    }
    TrackFileHost().SetEditorTrackName(FileToName(e.displayName));
    TrackFileHost().SetEditorTrackUnchanged();
    TrackFileHost().SetSelectorMode(CWorldTrackSelectorMan::kNone);
    screens::SetState(STATE_CONSTRUCTION);
}

void CTrackFileSlideOut::ShowSaveFailed() {
    if (CSlideOut* box = GetManager() ? GetManager()->FindSlideOut(CSlideOutMan::kMessageBox) : nullptr)
        box->SetSpeech(57181);
    m_saveFailed.Show();
}

void CTrackFileSlideOut::SaveNow() {
    const std::string name = m_pendingName;
    const std::string file = m_pendingFile;
    CFileSaver* store = TrackFileHost().GetFileStore();
    // A refused name (no file) fails like a failed copy. Track and picture are written under
    // exactly the track file's name: another track's name in another case is another file.
    bool ok = store && !file.empty() && CTrackFileList::IsPlainFileName(file);
    ok = ok && store->CopyFile(filestore::kSavedTracks, kWorkingCopy[0], m_folder, file.c_str(), true);
    if (store && ok && m_folder == filestore::kSavedTracks)
        store->CopyFile(filestore::kSavedImages, kWorkingCopy[1], filestore::kSavedImages,
                        (Stem(file) + ".tga").c_str(), true);
    if (store && !file.empty()) store->DeleteFile(filestore::kSavedImages, kWorkingCopy[1]);
    if (!ok) {
        ShowSaveFailed();
        return;
    }
    if (CControl* box = GetControl(kNameBox)) box->Unhighlight();
    // The editor knows of the save before its panel slides in: what that panel says depends on it.
    TrackFileHost().SetEditorTrackName(name);
    TrackFileHost().SetEditorTrackSaved();
    TrackFileHost().SetSelectorMode(CWorldTrackSelectorMan::kNone);
    screens::SetState(STATE_CONSTRUCTION);
}

void CTrackFileSlideOut::DeleteNow() {
    const std::string file = m_pendingFile;
    CFileSaver* store = TrackFileHost().GetFileStore();
    if (!store || !CTrackFileList::IsPlainFileName(file) ||
        !store->DeleteFile(m_folder, file.c_str(), true)) {
        m_deleteFailed.Show();
        return;
    }
    // The thumbnail lives where saving put it, under exactly the track's name.
    if (m_folder == filestore::kSavedTracks)
        store->DeleteFile(filestore::kSavedImages, (Stem(file) + ".tga").c_str(), true);
    RefreshList();
    m_top = m_selection = 0;
    DrawLines();
    ShowFullDetails();
}

void CTrackFileSlideOut::EndWait(Box& box) {
    box.waiting = false;
    if (CSlideOut* panel = GetManager() ? GetManager()->FindSlideOut(CSlideOutMan::kMessageBox) : nullptr)
        panel->SetSpeech(-1);
}

void CTrackFileSlideOut::PollBoxes() {
    if (m_overwrite.waiting && m_overwrite.box) {
        const int answer = m_overwrite.box->Poll();
        if (answer == 1 || answer == 2 || answer < 0) {
            EndWait(m_overwrite);
            if (answer == 1) SaveNow();
        }
    }
    if (m_delete.waiting && m_delete.box) {
        const int answer = m_delete.box->Poll();
        if (answer == 1 || answer == 2 || answer < 0) {
            EndWait(m_delete);
            if (answer == 1) DeleteNow();
        }
    }
    for (Box* b : {&m_deleteFailed, &m_saveFailed})
        if (b->waiting && b->box && b->box->Poll() != 0) EndWait(*b);
    for (Box* b : {&m_themeLocked, &m_floppy})
        if (b->waiting && b->box && b->box->Poll() != 0) {
            b->waiting = false;
            b->box.reset();
        }
}

void CTrackFileSlideOut::Update(int dt) {
    PollBoxes();
    CSlideOut::Update(dt);
}
