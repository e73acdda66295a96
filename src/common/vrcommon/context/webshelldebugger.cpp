#include "vrcommon/context/webshelldebugger.h"

#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/version.h"

bool IsWebShellDebuggerEnabled() {
    vr::IVRSettings* pSettings = vr_internal::VRSettings();
    return (pSettings && pSettings->GetBool("WebShell", "DebuggerEnabled")) ||
           HasRuntimeVersionFile();
}
