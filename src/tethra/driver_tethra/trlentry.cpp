// The plug-in's one export, and the parts of the driver that its other folders build.

#include "tethra/driver_tethra/trldriver.h"

#include "tethra/driver_tethra/control/ccontrolconnectionlistener.h"
#include "tethra/driver_tethra/devices/trlsessiondevicehost.h"
#include "tethra/driver_tethra/session/trlserver.h"

#include "tandril/driver.h"

namespace {

/// The parts that come from the devices, maintenance, statistics and control folders.
class CTRLDriverComponents final : public ITRLDriverComponents {
public:
    std::unique_ptr<ITRLNetworkMaintenance> CreateNetworkMaintenance(ITRLSessionHost&) override {
        return nullptr;
    }
    std::unique_ptr<ITRLLinkStatePaths> CreateLinkStatePaths(ITRLSessionHost&) override {
        return nullptr;
    }
    std::unique_ptr<ITRLHeadsetDevice> CreateHeadset(ITRLSessionHost& host) override {
        return m_devices.CreateHeadset(host);
    }
    std::shared_ptr<ITRLHandDevice>
    CreateHandDevice(ITRLSessionHost& host, ETRLHandDeviceKind eKind, ETRLHand eHand) override {
        return m_devices.CreateHandDevice(host, eKind, eHand);
    }
    std::unique_ptr<ITRLPoseIntake> CreatePoseIntake(ITRLSessionHost& host) override {
        return m_devices.CreatePoseIntake(host);
    }
    TRLSessionParts_t CreateSessionParts(TRLServer&) override {
        TRLSessionParts_t parts;
        parts.makeControlConnection = [](TRLDataLinkUDP& link) {
            return std::make_unique<CControlConnectionListener>(link);
        };
        return parts;
    }

private:
    TRLDeviceFactory m_devices;
};

} // namespace

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    static TRLDriver s_driver(std::make_unique<CTRLDriverComponents>());
    vr::IServerTrackedDeviceProvider* const pProvider = &s_driver;
    return vr::FindOfferedInterface(
        pchVersion, {{vr::IServerTrackedDeviceProvider_Version, pProvider}}, pnError);
}
