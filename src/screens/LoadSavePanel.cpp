/*
 * Shows the track files of one store location, nine lines at a time, and lets the player select
 * and delete them. ChooseLocation settles the location and rebuilds the list through Scan, which
 * keeps the names that IsListed passes. Drawing, stepping and deleting then work on that list and
 * two shared indices, the top entry and the selected one. Clicks and wheel turns both go through
 * OnControl, which moves the indices and redraws. The list is a snapshot, so a deletion has to
 * scan again.
 */
#include "screens/LoadSavePanel.h"

#include "assets/TrackFileList.h"

#include <algorithm>
#include <cctype>

#include "app/Message.h"
#include "assets/FileSaver.h"
#include "screens/PanelDrawing.h"
#include "screens/ScreenPanels.h"
#include "ui/Control.h"
#include "ui/TextControls.h"
#include "ui/UiHost.h"

namespace {

// The sizes are compared first because std::equal reads as many characters of the second string as
// the first one has. The casts keep characters above 127 from reaching tolower as negative values,
// which it does not accept.
bool SameNoCase(const std::string& a, const char* b) {
    const std::string other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

constexpr const char* kTrackEnding = ".trk";

}  // namespace

CLoadSaveSlideOut::CLoadSaveSlideOut(int dataId, CSlideOutMan* manager, CFileSaver& store)
    : CSlideOut(dataId, manager, false), m_store(store) {}

bool CLoadSaveSlideOut::IsListed(const std::string& name) {
    // A bare ".trk" is refused along with shorter names, so a listed name has at least one
    // character before its ending. DrawLines and DeleteSelected count on this when they cut off
    // the last four characters.
    const std::size_t n = std::char_traits<char>::length(kTrackEnding);
    if (name.size() <= n || name.compare(name.size() - n, n, kTrackEnding) != 0) return false;
    // A file of this folder only: a name the store would read as a path is never offered.
    if (!CTrackFileList::IsPlainFileName(name)) return false;
    // The working copy lives beside the saved tracks on a case-blind file system in the game's
    // own home: any spelling of it is the working copy.
    return !SameNoCase(name, "AutoSaved.trk");
}

// Each opening starts on the saved tracks with a new scan, whatever location was shown before. A
// call on an active panel changes nothing.
bool CLoadSaveSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    CSlideOut::SlideIn(immediate);
    HighlightControls();
    ChooseLocation(filestore::kSavedTracks);
    DrawControls(true);
    return true;
}

// The early return keeps the message to one for each closing, even when SlideOut is called again.
void CLoadSaveSlideOut::SlideOut(bool immediate) {
    if (!IsActive()) return;
    UnhighlightControls();
    CSlideOut::SlideOut(immediate);
    screens::Post(ZANKMSG_STATE_LOADSAVE_DEACTIVATED);
}

// A location that is neither of the two known ones becomes the saved tracks and still counts as
// chosen; only missing removable media gives false. The list is rebuilt and redrawn in either
// case.
bool CLoadSaveSlideOut::ChooseLocation(int location) {
    bool chosen = true;
    if (location != filestore::kSavedTracks && location != filestore::kRemovableMedia)
        location = filestore::kSavedTracks;
    if (location == filestore::kRemovableMedia && !m_store.LocationExists(filestore::kRemovableMedia, nullptr)) {
        location = filestore::kSavedTracks;
        chosen = false;
    }
    m_location = location;
    Scan();
    m_top = 0;
    m_selected = 0;
    ShowLocationButtons();
    DrawLines();
    return chosen;
}

void CLoadSaveSlideOut::Scan() {
    m_names.clear();
    std::vector<std::string> found;
    m_store.ScanDirectory(found, m_location, "*.*");
    for (std::string& name : found)
        if (IsListed(name)) m_names.push_back(std::move(name));
    // The directory's own order differs between file systems: the list is by name.
    std::stable_sort(m_names.begin(), m_names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
}

bool CLoadSaveSlideOut::DeleteSelected() {
    // An empty list keeps the selection at 0, which this test also turns away.
    if (m_selected < 0 || m_selected >= static_cast<int>(m_names.size())) return false;
    // This refers into m_names, which Scan clears, so it must not be used once the list is scanned
    // again.
    const std::string& file = m_names[static_cast<std::size_t>(m_selected)];
    if (!m_store.DeleteFile(m_location, file.c_str(), true)) return false;
    // A saved track's picture goes with it, from where saving put it and under exactly its name.
    if (m_location == filestore::kSavedTracks)
        m_store.DeleteFile(filestore::kSavedImages, (file.substr(0, file.size() - 4) + ".tga").c_str(), true);
    const int keep = m_selected;
    Scan();
    // The selection stays where it was, on the next name, or on the last one when the deleted
    // file closed the list.
    const int count = static_cast<int>(m_names.size());
    // With 12 names, top 3 and the last one (11) selected, a deletion leaves 11 names: the
    // selection becomes 10 and the top 2. The inner max keeps the upper bound at 0 for an empty
    // list, as clamp needs bounds in order.
    m_selected = std::clamp(keep, 0, std::max(0, count - 1));
    m_top = std::clamp(m_top, 0, std::max(0, count - kLines));
    if (m_selected < m_top) m_top = m_selected;
    DrawLines();
    return true;
}

// Selection and top move together until one reaches its end, which keeps the selected line in
// view. With 20 names, two page-downs from the start give selection 12 but top 11, the last top
// that still fills nine lines.
void CLoadSaveSlideOut::Step(int direction) {
    const int count = static_cast<int>(m_names.size());
    if (direction < 0) {
        if (m_selected > 0) --m_selected;
        if (m_top > 0) --m_top;
    } else {
        if (m_selected < count - 1) ++m_selected;
        if (count > kLines && m_top < count - kLines) ++m_top;
    }
}

void CLoadSaveSlideOut::OnControl(int index) {
    switch (index) {
    case kBack: SlideOut(false); return;
    case kDelete: DeleteSelected(); return;
    case kPageUp:
    case kPageDown:
        for (int i = 0; i < kPageSteps; ++i) Step(index == kPageUp ? -1 : 1);
        break;
    case kLineUp:
    case kLineDown: Step(index == kLineUp ? -1 : 1); break;
    case kSavedTracksButton: ChooseLocation(filestore::kSavedTracks); return;
    case kFloppyButton: ChooseLocation(filestore::kRemovableMedia); return;
    default:
        if (index < kFirstLine || index >= kFirstLine + kLines) return;
        // A click below the last name selects nothing new.
        if (m_top + index - kFirstLine >= static_cast<int>(m_names.size())) return;
        m_selected = m_top + index - kFirstLine;
        break;
    }
    DrawLines();
}

// Only the sign of delta counts: one wheel event moves one line, however large the turn.
void CLoadSaveSlideOut::OnWheel(int delta) {
    if (delta > 0) OnControl(kLineUp);
    if (delta < 0) OnControl(kLineDown);
}

void CLoadSaveSlideOut::DrawLines() {
    for (int line = 0; line < kLines; ++line) {
        CTextBoxControl* box = PanelTextBox(*this, kFirstLine + line);
        if (!box) continue;
        const int entry = m_top + line;
        // The background comes from the layout for each line, so only the text colour tells the
        // selected line apart. It stays 0 if the layout supplies no value.
        int32_t background = 0;
        UiHost().GetDataInt(GetId(), 123, background, kFirstLine + line);
        box->SetColours(entry == m_selected ? kSelectedColour : kLineColour, uint32_t(background));
        if (entry < static_cast<int>(m_names.size())) {
            const std::string& name = m_names[static_cast<std::size_t>(entry)];
            box->SetTextString(name.substr(0, name.size() - 4));
        } else {
            // Lines past the end are emptied and drawn too, or names from a longer list would stay
            // on the screen.
            box->ClearText();
        }
        box->Draw(true);
    }
}

void CLoadSaveSlideOut::ShowLocationButtons() {
    if (auto* saved = dynamic_cast<CToggleButton*>(GetControl(kSavedTracksButton)))
        saved->SetChecked(m_location == filestore::kSavedTracks);
    if (auto* floppy = dynamic_cast<CToggleButton*>(GetControl(kFloppyButton)))
        floppy->SetChecked(m_location == filestore::kRemovableMedia);
}
