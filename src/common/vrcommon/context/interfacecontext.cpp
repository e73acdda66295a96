#include "vrcommon/context/interfacecontext.h"

#include "tandril/applications.h"
#include "tandril/blockqueue.h"
#include "tandril/chaperone.h"
#include "tandril/chaperonesetup.h"
#include "tandril/controlpanel.h"
#include "tandril/debug.h"
#include "tandril/drivermanager.h"
#include "tandril/extendeddisplay.h"
#include "tandril/input.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/applicationsinternal.h"
#include "tandril/internal/camerapassthroughinternal.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/internal/chaperoneserverdriver.h"
#include "tandril/internal/driverdirectinternal.h"
#include "tandril/internal/driverinputinternal.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/internal/localization.h"
#include "tandril/internal/notificationsinternal.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/internal/pathsinternal.h"
#include "tandril/internal/propertiesinternal.h"
#include "tandril/internal/rendermodelsinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/internal/settingsinternal.h"
#include "tandril/internal/systemlayerinternal.h"
#include "tandril/internal/trackedcamerainternal.h"
#include "tandril/internal/trackhubinternal.h"
#include "tandril/mailbox.h"
#include "tandril/overlay.h"
#include "tandril/paths.h"
#include "tandril/properties.h"
#include "tandril/rendermodels.h"
#include "tandril/resources.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcore/asserthandler.h"

#include <cstdlib>
#include <cstring>

namespace {

struct InterfaceContext_t {
#define CONTEXT_FIELD(Interface, Accessor) vr::Interface* p##Accessor = nullptr;
    VR_CONTEXT_ENTRIES(CONTEXT_FIELD)
};

constinit InterfaceContext_t g_context;

void PostToMailbox(const char* pchMailbox, const Json::Value& message) {
    if (vr::IAppCoreInternal* pClient = vr_internal::AppCoreInternal())
        pClient->SendWebMessageJson(pchMailbox, message);
    else if (vr::ITrackHubInternal* pServer = vr_internal::TrackHubInternal())
        pServer->SendMailboxMessage(pchMailbox, message);
}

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
    SetAssertMailboxPoster(PostToMailbox);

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
