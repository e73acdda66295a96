#include "os/names.h"
#include "vrcommon/openxr/apilayers.h"
#include "vrcore/elevation.h"
#include "vrcore/log.h"
#include "vrcore/openxrregistry.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"
#include "webshell/runtimefolders/runtimefolders.h"

#include <vector>

// Which OpenXR runtime is active, the OpenXR API layers, and the runtime folders of the path
// registry: what the settings pages show and change of the installation.

namespace {

/// The answers of the active-runtime check as pages know them.
constexpr int32_t k_nUnreadableRuntimeAnswer = 255;

int32_t ActiveRuntimeAnswer(EActiveOpenXRRuntime eActive) {
    return eActive == EActiveOpenXRRuntime::Unreadable ? k_nUnreadableRuntimeAnswer
                                                       : static_cast<int32_t>(eActive);
}

JSValueRef MakeArray(JSContextRef ctx, const std::vector<JSValueRef>& elements) {
    return JSObjectMakeArray(ctx, elements.size(), elements.data(), nullptr);
}

void GetCurrentRuntime(CWebShellRendererHandler&, JavascriptCall_t& call) {
    std::string sName;
    const EActiveOpenXRRuntime eActive = CheckActiveOpenXRRuntime(&sName);
    call.result = MakeArray(call.ctx, {JSValueMakeNumber(call.ctx, ActiveRuntimeAnswer(eActive)),
                                       js::MakeString(call.ctx, sName)});
}

/// Five elements a layer: name, description, implicit, enabled, listed. Nothing without layers.
void GetInstalledApiLayers(CWebShellRendererHandler&, JavascriptCall_t& call) {
    const std::vector<ApiLayer_t> layers = ListAllApiLayers();
    if (layers.empty())
        return;
    std::vector<JSValueRef> elements;
    for (const ApiLayer_t& layer : layers) {
        elements.insert(elements.end(), {js::MakeString(call.ctx, layer.sName),
                                         js::MakeString(call.ctx, layer.sDescription),
                                         JSValueMakeBoolean(call.ctx, layer.bImplicit),
                                         JSValueMakeBoolean(call.ctx, layer.bEnabled),
                                         JSValueMakeBoolean(call.ctx, layer.bListed)});
    }
    call.result = MakeArray(call.ctx, elements);
}

/// The maintenance program switches the layer, with the administrator's rights since a layer may
/// be the machine's. The name is one argument of its own, whatever it holds.
CJSFunctionGeneric::Body_t SetApiLayerState(const char* pchState) {
    return [pchState](CWebShellRendererHandler&, JavascriptCall_t& call) {
        const std::string sRuntime = PathRegistry_GetRuntimePath();
        if (sRuntime.empty())
            return;
        const std::string sProgram =
            JoinPath3(sRuntime, std::string("bin/") + os::k_pchPlatformName,
                      os::MapPlatformName("usbscrub.exe"));
        const ElevatedExit_t exit =
            RunElevatedAndWait(sProgram, {"setopenxrapilayerstate",
                                          js::ToString(call.ctx, call.arguments[0]), pchState});
        if (exit && *exit != 0)
            LogInfo("[System] %s ended with exit code %d\n", sProgram.c_str(), *exit);
    };
}

void GetInstalledRuntimes(CWebShellRendererHandler&, JavascriptCall_t& call) {
    CPathRegistry registry;
    registry.Load();
    std::vector<JSValueRef> elements;
    for (const std::string& sFolder : GetValidRuntimeFolders(registry.GetRuntimePaths()))
        elements.push_back(js::MakeString(call.ctx, sFolder));
    call.result = MakeArray(call.ctx, elements);
}

void SetRuntimePath(CWebShellRendererHandler&, JavascriptCall_t& call) {
    // A registry that is missing starts empty; one that does not parse is kept aside by Save.
    CPathRegistry registry;
    registry.Load();
    registry.SetRuntimePath(js::ToString(call.ctx, call.arguments[0]));
    if (!registry.Save())
        call.sException = "Unable to write the path registry";
}

} // namespace

void AddRuntimeManagementBodies(MethodBodies_t& bodies) {
    bodies.emplace("XRRuntimeManager.IsThisRuntimeCurrent", [](CWebShellRendererHandler&,
                                                               JavascriptCall_t& call) {
        call.result = JSValueMakeBoolean(call.ctx, CheckActiveOpenXRRuntime() ==
                                                       EActiveOpenXRRuntime::ThisInstallation);
    });
    bodies.emplace("XRRuntimeManager.GetCurrentRuntime", &GetCurrentRuntime);
    bodies.emplace("XRApiLayerManager.GetInstalledApiLayers", &GetInstalledApiLayers);
    bodies.emplace("XRApiLayerManager.EnableApiLayer", SetApiLayerState("on"));
    bodies.emplace("XRApiLayerManager.DisableApiLayer", SetApiLayerState("off"));
    bodies.emplace("ZODovoVuristry.GetRuntimePath",
                   [](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       CPathRegistry registry;
                       registry.Load();
                       call.result = js::MakeString(call.ctx, registry.GetRuntimePath());
                   });
    bodies.emplace("ZODovoVuristry.GetInstalledRuntimes", &GetInstalledRuntimes);
    bodies.emplace("ZODovoVuristry.SetRuntimePath", &SetRuntimePath);
}
