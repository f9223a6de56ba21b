#pragma once
// A plain list of the track files of one file-store location: the saved tracks or the USB stick
// when one is mounted. Nine names show at a time with scrolling,
// a line click selects, the delete button removes the selected file, and the game hears message
// 33 when the panel slides out. The slide-out manager makes no panel of this class (the track
// file panel of slide-out 11 is the one the game uses); a screen that wants a bare file list
// makes it over a layout with the track file panel's control ids.
#include <string>
#include <vector>

#include "assets/FileSaver.h"
#include "ui/SlideOut.h"

class CLoadSaveSlideOut : public CSlideOut {
public:
    static constexpr int kLines = 9;
    // A page moves the selection this many lines, as in the track file panel.
    static constexpr int kPageSteps = 6;
    enum Control : int {
        kBack = 0,
        kDelete = 1,
        kPageUp = 2,
        kPageDown = 3,
        kSavedTracksButton = 5,
        kFloppyButton = 6,
        kFirstLine = 7,
        kLineUp = 22,
        kLineDown = 23,
    };
    static constexpr uint32_t kLineColour = 0xA6A6A6, kSelectedColour = 0xFFFFFF;

    CLoadSaveSlideOut(int dataId, CSlideOutMan* manager, CFileSaver& store);

    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void OnControl(int index) override;
    void OnWheel(int delta) override;
    void InitControls() override {}

    // Lists the location afresh from the top. No USB stick mounted leaves the
    // panel on the saved tracks (false then).
    bool ChooseLocation(int location);
    // Deletes the selected file from the location and lists it again; false when nothing is
    // selected or the file could not be deleted (the list is kept then).
    bool DeleteSelected();

    // Whether a directory entry is a listed track file: a name ending in ".trk" that is not the
    // editor's working copy "AutoSaved.trk".
    static bool IsListed(const std::string& name);

    int GetLocation() const { return m_location; }
    int GetTop() const { return m_top; }
    int GetSelected() const { return m_selected; }
    // The listed file names, in the panel's order.
    const std::vector<std::string>& GetNames() const { return m_names; }

private:
    void Scan();
    void Step(int direction);
    void DrawLines();
    void ShowLocationButtons();

    CFileSaver& m_store;
    std::vector<std::string> m_names;
    int m_location = filestore::kSavedTracks;
    int m_top = 0;
    int m_selected = 0;
};
