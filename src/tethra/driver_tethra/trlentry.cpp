// The plug-in's one export, and the parts of the driver that its other folders build.

#include "tethra/driver_tethra/trldriver.h"

#include "tandril/driver.h"

namespace {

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
    TRLSessionParts_t CreateSessionParts(TRLServer&) override { return {}; }
};

} // namespace

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    static TRLDriver s_driver(std::make_unique<CTRLDriverComponents>());
    vr::IServerTrackedDeviceProvider* const pProvider = &s_driver;
    return vr::FindOfferedInterface(
        pchVersion, {{vr::IServerTrackedDeviceProvider_Version, pProvider}}, pnError);
}
