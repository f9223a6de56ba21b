#pragma once
// Panel data for the tests: a full-panel picture and a list of controls.
#include "UiFixture.h"
#include "ui/Control.h"

namespace uitest {

struct ControlSpec {
    int kind;
    int x, y, w, h;
    int active = 0, normal = 0, pressed = 0, hover = 0;  // picture ids (0 none)
};

// Panel `id` with a picture of w x h (grey), open at (0, 0), closed at (closedX, 0).
inline void DefinePanel(FakeHost& host, int id, int w, int h, int closedX,
                        const std::vector<ControlSpec>& controls) {
    const int picture = id * 10;
    host.assets[picture] = FlatTGA(w, h, 128, 128, 128);
    host.SetList(id, 100, {picture, 0});
    host.SetVector(id, 101, 0, 0, 0);
    host.SetVector(id, 102, float(closedX), 0, 0);
    host.SetInt(id, 103, int(controls.size()));
    for (size_t i = 0; i < controls.size(); ++i) {
        const ControlSpec& c = controls[i];
        const int k = int(i);
        host.SetInt(id, 105, c.kind, k);
        host.SetInt(id, 106, c.x, k);
        host.SetInt(id, 107, c.y, k);
        host.SetInt(id, 112, c.w, k);
        host.SetInt(id, 113, c.h, k);
        if (c.active) host.SetInt(id, 108, c.active, k);
        if (c.normal) host.SetInt(id, 109, c.normal, k);
        if (c.pressed) host.SetInt(id, 110, c.pressed, k);
        if (c.hover) host.SetInt(id, 111, c.hover, k);
    }
}

// The slide-out manager's message box as both front-end fixtures lay it out: a centred 200 x 100
// box with texts 0 and 3 and buttons 1 and 2.
inline void DefineMessageBox(FakeHost& host, int id) {
    DefinePanel(host, id, 200, 100, -640,
                {{CControl::kTextBox, 10, 10, 180, 20},
                 {CControl::kPush, 20, 60, 40, 20},
                 {CControl::kPush, 140, 60, 40, 20},
                 {CControl::kTextBox, 10, 35, 180, 20}});
    host.SetVector(id, 101, 220, 190, 0);
}

}  // namespace uitest
