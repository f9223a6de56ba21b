// The event-script parser on any text, as the script cache reads a script, and the parsed
// events made into live triggers and effects on an object in a world that answers nothing,
// run for a few updates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/EventController.h"
#include "script/ScriptCache.h"
#include "script/ScriptWorld.h"
#include "world/WorldObject.h"

namespace {

struct OneText : CScriptTexts {
    std::string text;
    bool GetScriptText(int, CDStr& out) override {
        out = CDStr(text);
        return true;
    }
    bool GetScriptPath(int, CDStr& path) override {
        path = CDStr("fuzz.msc");
        return true;
    }
    bool LoadScriptAsset(int, CDStr& out) override {
        out = CDStr(text);
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OneText texts;
    // The game reads a script up to its first zero byte.
    texts.text.assign(reinterpret_cast<const char*>(data), size);
    texts.text.resize(texts.text.find('\0') == std::string::npos ? size : texts.text.find('\0'));
    CScriptCache cache(&texts);
    cache.Init();
    {
        CScriptParser parser;
        parser.IsReady();
        const bool ok = parser.Parse(CDStr(texts.text));
        if (ok != parser.GetErrorText().IsEmpty()) std::abort();
    }
    CScriptWorld world;
    CWorldObject owner(500, 0, nullptr, 0);
    {
        CEventController controller(&cache, world);
        controller.Attach(owner);
        controller.AddScriptEvents(7, 100);
        for (int i = 0; i < 4; ++i) controller.Update(50);
        if (controller.GetEventCount() > CEventController::kMaxEvents) std::abort();
    }
    cache.Free();
    return 0;
}
