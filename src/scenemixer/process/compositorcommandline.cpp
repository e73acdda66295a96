#include "scenemixer/process/compositorcommandline.h"

#include "vrcore/environment.h"
#include "vrcore/strings.h"

namespace {

constexpr std::pair<const char*, const char*> k_graphicsSwitches[] = {
    {"-nsight", "LUMETRA_NSIGHT"},
    {"-vkvalidation", "LUMETRA_VKVALIDATION"},
    {"-nv12", "LUMETRA_NV12"},
};

} // namespace

CompositorCommandLine_t ParseCompositorCommandLine(const CCommandLine& arguments) {
    for (const auto& [pchSwitch, pchVariable] : k_graphicsSwitches) {
        if (arguments.Has(pchSwitch)) {
            LogInfo("Found %s command line arg\n", pchSwitch);
            SetEnvironmentVariableAsString(pchVariable, "1");
        }
    }
    if (arguments.Has("-disablewatchdogs"))
        SetEnvironmentVariableAsString("LUMETRA_DISABLE_THREAD_WATCHDOGS", "1");

    const auto Has = [&](const std::string& sName) {
        return arguments.Has("-" + sName) || arguments.Has("--" + sName);
    };
    const auto HasLogged = [&](const char* pchName) {
        const bool bHas = Has(pchName);
        if (bHas)
            LogInfo("Setting %s from command line\n", pchName);
        return bHas;
    };
    return {.bKeepAlive = HasLogged("keepalive"),
            .bDebug = HasLogged("debug"),
            .bNoDistort = HasLogged("nodistort"),
            .bNoWait = HasLogged("nowait"),
            .bCrash = Has("crash"),
            .bShowMirror = Has("showmirror"),
            .nMirrorX = StringToInt32(arguments.GetValue("-mirror_x").value_or("")),
            .nMirrorY = StringToInt32(arguments.GetValue("-mirror_y").value_or("")),
            .bPersonalityDistort = arguments.Has("-personality_distort")};
}
