#pragma once
// What a world object needs of its scripts, which live in the script layer above: every world
// object owns one event controller, made when the object is set up, attached to the object's
// script, updated from the object's update and cleared when the object is released. The script
// layer's CEventController derives from CObjectScripts; its host makes them. Without a host every
// object gets a controller that runs nothing.
#include "base/HostSlot.h"

#include <memory>

class CWorldObject;

class CObjectScripts {
public:
    virtual ~CObjectScripts() = default;
    // Once, right after the object made its controller; false when the object has no script.
    virtual bool Attach(CWorldObject& object) {
        (void)object;
        return false;
    }
    // Every update of the object.
    virtual void Update(unsigned dtMs) { (void)dtMs; }
    // Events of a script file, ending after the lifetime (0: never); false when the file is
    // missing or does not parse. Effects and ground splats call it on the subject's controller.
    virtual bool AddScriptEvents(int scriptFileId, int lifetimeMs) {
        (void)scriptFileId;
        (void)lifetimeMs;
        return false;
    }
    // Every event ended and deleted; the controller runs nothing more.
    virtual void Clear() {}
};

class CScriptHost {
public:
    virtual ~CScriptHost() = default;
    // A new event controller for a world object being set up.
    virtual std::unique_ptr<CObjectScripts> CreateEventController() {
        return std::make_unique<CObjectScripts>();
    }
};

inline CScriptHost& ScriptHost() { return HostSlotOf<CScriptHost>().Get(); }
// Installed by the program while the script tables exist; the caller keeps ownership.
inline void SetScriptHost(CScriptHost* host) { HostSlotOf<CScriptHost>().Set(host); }
