#pragma once
// Panel data for the tests: a full-panel picture and a list of controls.
#include "UiFixture.h"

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

}  // namespace uitest
