#pragma once

#include "support/system/runningsystem.h"

/// A stopped system whose only driver is the one in scripteddriver/, with a headset by default.
class ScriptedSystem : public support::StoppedSystem {
protected:
    ScriptedSystem() {
        AddExternalDriver(support::BuildPath("testbin/drivers/scripted"));
        SetSetting("driver_null", "enable", false);
        SetScript("add 1 head");
    }

    void SetScript(const char* pchScript) { SetSetting("driver_scripted", "script", pchScript); }
};
