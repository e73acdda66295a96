#include "vrcommon/context/interfacecontext.h"

#include "tandril/internal/localization.h"
#include "tandril/internal/trackhubinternal.h"
#include "tandril/resources.h"

#include <cstdlib>
#include <cstring>

namespace vr {
constexpr char IVRRenderModels_Version[] = "IVRRenderModels_006";
constexpr char IVRRenderModelsInternal_Version[] = "IVRRenderModelsInternal_XXX";
constexpr char IVRDriverManager_Version[] = "IVRDriverManager_001";
constexpr char IVRSettings_Version[] = "IVRSettings_003";
constexpr char IVRSettingsInternal_Version[] = "IVRSettingsInternal_001";
constexpr char IVRPaths_Version[] = "IVRPaths_002";
constexpr char IVRPathsInternal_Version[] = "IVRPathsInternal_XXX";
constexpr char IVRProperties_Version[] = "IVRProperties_001";
constexpr char IVRPropertiesInternal_Version[] = "IVRPropertiesInternal_001";
constexpr char IVRDriverInputInternal_Version[] = "IVRDriverInputInternal_XXX";
constexpr char IVRSystemLayerInternal_Version[] = "IVRSystemLayerInternal_XXX";
constexpr char IAppCoreInternal_Version[] = "IAppCoreInternal_XXX";
constexpr char ISceneMixerSystemInternal_Version[] = "ISceneMixerSystemInternal_XXX";
constexpr char IVRInput_Version[] = "IVRInput_011";
constexpr char IVRInputInternal_Version[] = "IVRInputInternal_002";
constexpr char IVRChaperone_Version[] = "IVRChaperone_004";
constexpr char IVRChaperoneSetup_Version[] = "IVRChaperoneSetup_006";
constexpr char IVRChaperoneInternal_Version[] = "IVRChaperoneInternal_XXX";
constexpr char IVRChaperoneServerDriver_Version[] = "IVRChaperoneServerDriver_XXX";
constexpr char IVRApplications_Version[] = "IVRApplications_008";
constexpr char IVRSystem_Version[] = "IVRSystem_026";
constexpr char IVRMailbox_Version[] = "IVRMailbox_002";
constexpr char IVRDebug_Version[] = "IVRDebug_001";
constexpr char IVRBlockQueue_Version[] = "IVRBlockQueue_005";
constexpr char IVRControlPanel_Version[] = "IVRControlPanel_006";
constexpr char IVRApplicationsInternal_Version[] = "IVRApplicationsInternal_XXX";
constexpr char IVRNotificationsInternal_Version[] = "IVRNotificationsInternal_001";
constexpr char IVROverlay_Version[] = "IVROverlay_028";
constexpr char IVROverlayInternal_Version[] = "IVROverlayInternal_XXX";
constexpr char IVRExtendedDisplay_Version[] = "IVRExtendedDisplay_001";
constexpr char IVRTrackedCameraInternal_Version[] = "IVRTrackedCameraInternal_XXX";
constexpr char IVRCameraPassthroughInternal_Version[] = "IVRCameraPassthroughInternal_001";
constexpr char IVRDriverDirectInternal_Version[] = "IVRDriverDirectInternal_XXX";
} // namespace vr

namespace {

struct InterfaceContext_t {
#define CONTEXT_FIELD(Interface, Accessor) vr::Interface* p##Accessor = nullptr;
    VR_CONTEXT_ENTRIES(CONTEXT_FIELD)
};

constinit InterfaceContext_t g_context;

} // namespace

#define DEFINE_ACCESSOR(Interface, Accessor)                                                       \
    vr::Interface* vr_internal::Accessor() {                                                       \
        return g_context.p##Accessor;                                                              \
    }
VR_CONTEXT_ENTRIES(DEFINE_ACCESSOR)

#define FILL_ENTRY(Interface, Accessor)                                                            \
    g_context.p##Accessor = static_cast<vr::Interface*>(factory(vr::Interface##_Version));

void InitInterfaceContext(const InterfaceFactory_t& factory, bool bFull) {
    VR_CONTEXT_BASIC_ENTRIES(FILL_ENTRY)
    if (bFull)
        vr_internal::CacheOverlayInterfaces(factory);

    // Registered at every fill, so that it runs before the destructors of whatever the factory
    // made.
    std::atexit(ClearInterfaceContext);
}

void ClearInterfaceContext() {
    g_context = {};
}

std::string GetResourceFullPath(const std::string& sResourceName) {
    constexpr uint32_t k_unUsualPathSize = 2048;

    vr::IVRResources* pResources = vr_internal::VRResources();
    if (!pResources)
        return {};

    std::string sPath;
    const auto Ask = [&](uint32_t unSize) {
        sPath.assign(unSize, '\0');
        return pResources->GetResourceFullPath(sResourceName.c_str(), nullptr, sPath.data(),
                                               unSize);
    };
    if (const uint32_t unNeeded = Ask(k_unUsualPathSize); unNeeded > k_unUsualPathSize)
        Ask(unNeeded);
    sPath.resize(std::strlen(sPath.c_str()));
    return sPath;
}

namespace vr_internal {

void CacheOverlayInterfaces(const InterfaceFactory_t& factory) {
    VR_CONTEXT_OVERLAY_ENTRIES(FILL_ENTRY)
}

void CacheDriverDirectInterface(const InterfaceFactory_t& factory){
    FILL_ENTRY(IVRDriverDirectInternal, VRDriverDirectInternal)}

std::string Localize(const std::string& sContext, const std::string& sToken,
                     const std::string& sArg1, const std::string& sArg2, const std::string& sArg3) {
    vr::ILocalizationManager* pManager = LocalizationManager();
    return pManager ? pManager->LocalizeTokenWithArgs(sContext, sToken, sArg1, sArg2, sArg3)
                    : sToken;
}

} // namespace vr_internal
