// What the track editor reaches in the running game (pointer, states, help, sounds, settings,
// texts, route, camera, panel, printing, thumbnails), installed with the screen worlds; and the
// editor's panels for the slide-out manager.
#pragma once

#include <memory>

class CSlideOut;
class CSlideOutMan;
struct SOwnedManagers;

void InstallEditorHost(SOwnedManagers& managers);
void RemoveEditorHost();
// The editor's panel of a slide-out index (0, 1 and 2), else null.
std::unique_ptr<CSlideOut> MakeEditorPanel(int index, int dataId, CSlideOutMan* man, bool help);
// The track file screen has saved the editor's track (the panel plays its sound once).
void NoteEditorTrackSaved();
