// A recording of a player's input ("IO1.log" in the content folder) played back by the player's
// device as a race does: one record an update until the file runs out. Every record it gives
// must be one a device could give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "app/App.h"
#include "app/ErrorMan.h"
#include "app/EventMan.h"
#include "input/IODevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInput("IO1.log", data, size);
    CErrorMan errors;
    CEventMan events;
    g_pApp = new CApp("");
    g_pApp->Managers().errorMan = &errors;
    g_pApp->Managers().eventMan = &events;
    {
        CIOKeyboard keyboard;
        if (keyboard.StartPlayback()) {
            // One update more than the file holds records: the last one ends the playback.
            for (size_t update = 0; update <= size / CIODevice::kRecordSize; ++update) {
                keyboard.Poll(33);
                const CControlState s = keyboard.GetState();
                if ((s.iButtons & ~0xFFFF) != 0 || s.iSteering < -127 || s.iSteering > 127 ||
                    s.iThrottle < -127 || s.iThrottle > 127 || s.iBrake < -127 || s.iBrake > 127)
                    std::abort();
            }
            if (keyboard.IsPlayingBack()) std::abort();  // the end of the records was missed
        }
    }
    g_pApp->Managers() = {};
    delete g_pApp;
    g_pApp = nullptr;
    return 0;
}
