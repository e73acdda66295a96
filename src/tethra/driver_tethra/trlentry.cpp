// The plug-in's one export, and the parts of the driver that its other folders build.

#include "tethra/driver_tethra/trldriver.h"

#include "tethra/driver_tethra/control/ccontrolconnectionlistener.h"
#include "tethra/driver_tethra/session/trlserver.h"

#include "tandril/driver.h"
#include "tandril/mailbox.h"
#include "vrcommon/context/interfacecontext.h"

#include <string_view>

namespace {

/// The control connection's mailboxes reach the server's through the driver context.
void ServeMailboxes(vr::IVRDriverContext* pContext) {
    if (!pContext)
        return;
    InitInterfaceContext(
        [pContext](const char* pchVersion) -> void* {
            return std::string_view(pchVersion) == vr::IVRMailbox_Version
                       ? pContext->GetGenericInterface(pchVersion)
                       : nullptr;
        },
        false);
}

/// The parts that come from the devices, maintenance and statistics folders, as they exist.
class CTRLDriverComponents final : public ITRLDriverComponents {
public:
    std::unique_ptr<ITRLNetworkMaintenance> CreateNetworkMaintenance(ITRLSessionHost&) override {
        return nullptr;
    }
    std::unique_ptr<ITRLLinkStatePaths> CreateLinkStatePaths(ITRLSessionHost&) override {
        return nullptr;
    }
    std::unique_ptr<ITRLHeadsetDevice> CreateHeadset(ITRLSessionHost&) override { return nullptr; }
    std::shared_ptr<ITRLHandDevice> CreateHandDevice(ITRLSessionHost&, ETRLHandDeviceKind,
                                                     ETRLHand) override {
        return nullptr;
    }
    std::unique_ptr<ITRLPoseIntake> CreatePoseIntake(ITRLSessionHost&) override { return nullptr; }
    TRLSessionParts_t CreateSessionParts(TRLServer& server) override {
        ServeMailboxes(server.Host().Interfaces().pContext);
        TRLSessionParts_t parts;
        parts.makeControlConnection = [](TRLDataLinkUDP& link) {
            return std::make_unique<CControlConnectionListener>(link);
        };
        return parts;
    }
};

} // namespace

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    static TRLDriver s_driver(std::make_unique<CTRLDriverComponents>());
    vr::IServerTrackedDeviceProvider* const pProvider = &s_driver;
    return vr::FindOfferedInterface(
        pchVersion, {{vr::IServerTrackedDeviceProvider_Version, pProvider}}, pnError);
}
