// The picture the window shows, for screenshots of scripted runs: the 3D device's primary
// surface, which holds what was last presented.
#pragma once

#include "platform/window.h"

// False while there is no device (start-up, headless tests without an engine).
bool ReadPresentedPicture(pf::Image& out);

// The window's source of its picture, installed by the program's entry for the run.
class CPresentedPicture : public pf::PresentedImageSource {
public:
    bool Read(pf::Image& out) override { return ReadPresentedPicture(out); }
};
