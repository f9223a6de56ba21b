#pragma once
// The track file screen (slide-out 11, game state 6): the tracks of a folder in nine lines with a
// thumbnail of the selected one. It chooses the track of a single or multiplayer race, and loads,
// saves and deletes the track editor's tracks. It never reads a track record beyond the list's
// headers: loading copies the chosen file over the editor's working copy "AutoSaved.trk", saving
// copies the working copy to the chosen name.
#include <memory>
#include <string>

#include "assets/TrackFileList.h"
#include "base/HostSlot.h"
#include "ui/SlideOutMan.h"

class CFileSaver;

// What the track file screen reaches around it: the file store, the track selector world's mode
// and the track editor's world. The program installs one; without it there is no store (every
// list is empty, every copy fails) and no editor.
class CTrackFileHost {
public:
    virtual ~CTrackFileHost() = default;
    virtual CFileSaver* GetFileStore() { return nullptr; }
    // The track selector world's mode: -1 none, 0 load, 1 save, 2 delete.
    virtual int GetSelectorMode() { return -1; }
    virtual void SetSelectorMode(int /*mode*/) {}
    // The editor world reloads its working copy, takes a track's name, or learns that its track
    // has just been saved under that name.
    virtual bool ReloadAutoSave() { return false; }
    // The editor's save button, before this screen opens to save: the editor's track is written
    // as "AutoSaved.trk" and its picture from above as "AutoSaved.tga" (CTrackThumbnail).
    virtual bool SaveWorkingCopy() { return false; }
    virtual void SetEditorTrackName(const std::string& /*name*/) {}
    virtual void SetEditorTrackSaved() {}
    // The editor's track was just loaded: it has no changes yet.
    virtual void SetEditorTrackUnchanged() {}
};

inline CTrackFileHost& TrackFileHost() { return HostSlotOf<CTrackFileHost>().Get(); }
inline void SetTrackFileHost(CTrackFileHost* host) { HostSlotOf<CTrackFileHost>().Set(host); }

class CTrackFileSlideOut : public CSlideOut {
public:
    enum ControlIndex {
        kBack = 0,
        kOk = 1,
        kPageUp = 2,
        kPageDown = 3,
        kCaption = 4,
        kFolderSaved = 5,
        kFolderFloppy = 6,
        kFirstLine = 7,
        kLineCount = 9,
        kNameBox = 16,
        kLineUp = 22,
        kLineDown = 23,
    };
    enum PanelMode { kChoose = 0, kLoad = 1, kSave = 2, kDelete = 3 };
    // Where a thumbnail was drawn from: none, the track's own file, or its theme's picture (id).
    enum { kNoThumbnail = 0, kStoreThumbnail = -1 };
    static constexpr int kThumbnailSide = 320;

    CTrackFileSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel);
    ~CTrackFileSlideOut() override;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnChar(int character) override;
    void OnWheel(int delta) override;
    void OnControl(int index) override;
    void InitControls() override {}

    // The panel mode of a race mode and the selector world's mode; the list filter of a race mode.
    static int PanelModeFor(int raceMode, int selectorMode);
    static int FilterFor(int raceMode);
    // Whether the campaign's progress has opened a theme for the editor: jungle at 10, ice at 15.
    static bool IsThemeOpen(int theme, int progress);
    // Whether a typed character may go into a track's name.
    static bool AcceptsNameChar(int character);
    // A name as the name box holds it (one byte a character) as a file name (UTF-8), and back.
    static std::string NameToFile(const std::string& name);
    static std::string FileToName(const std::string& fileName);

    int GetPanelMode() const { return m_mode; }
    int GetFolder() const { return m_folder; }
    int GetFilter() const { return m_filter; }
    int GetTop() const { return m_top; }
    int GetSelection() const { return m_selection; }
    const CTrackFileList* GetList() const { return m_list.get(); }
    std::string GetName() const;
    int GetThumbnail() const { return m_thumbnail; }
    bool IsWaiting() const;

private:
    struct Box {
        std::unique_ptr<CZankMessageBox> box;
        bool waiting = false;
        bool Show() { return waiting = box && box->Show(); }
    };

    void SetUpMode();
    void ChooseFolder(int folder, bool fromButton);
    void RefreshList();
    void DrawLines();
    void ShowSelectionDetails();
    void ShowFullDetails();
    void DrawThumbnail(const STrackEntry* entry, int theme);
    void Move(int control);
    // fileName: the track file the name stands for when it comes from the list (the box holds
    // a name cut to its length and in one-byte characters, so it cannot name the file itself).
    void SetNameBox(const std::string& name, const std::string& fileName = {});
    // The track file OK acts on: the listed track whose name the box shows, else the typed name's
    // file (an existing one of that name in any case first); empty for a name that is refused.
    std::string TargetFile() const;
    std::string ExistingFile(const std::string& fileName) const;
    std::string DefaultName(int theme, int gridSize) const;
    bool SelectionValid() const { return m_list && m_selection >= 0 && m_selection < m_list->GetCount(); }
    void OnOk();
    void Load();
    void ShowSaveFailed();
    void SaveNow();
    void DeleteNow();
    void PollBoxes();
    void EndWait(Box& box);

    std::unique_ptr<CTrackFileList> m_list;
    std::string m_defaultNames[8];
    bool m_nameTyped = false;
    int m_top = 0;
    int m_selection = 0;
    Box m_overwrite, m_delete, m_deleteFailed, m_saveFailed, m_themeLocked, m_floppy;
    int m_mode = kChoose;
    int m_folder = filestore::kSavedTracks;
    int m_filter = 0;
    int m_thumbnail = kNoThumbnail;
    std::string m_boxFile;
    std::string m_pendingName;
    std::string m_pendingFile;
};
