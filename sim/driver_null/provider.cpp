// The driver's entry point.

#include "driver_null/simulator.h"

using namespace vr;

namespace {

class CNullProvider final : public IServerTrackedDeviceProvider {
public:
    EVRInitError Init(IVRDriverContext* pContext) override {
        // Comes first because the settings and the panel are reached through the services.
        if (const EVRInitError eError = m_services.Init(pContext))
            return eError;
        const std::optional<SimulatorSettings_t> settings = SimulatorSettings_t::Read(m_services);
        auto pPanel = settings ? CSimulatedPanel::Create(m_services, *settings) : nullptr;
        if (!pPanel)
            return VRInitError_Driver_Failed;
        // Made last, so m_pSimulator is still null after a failed first Init. RunFrame does not
        // check it and may be called only between a successful Init and Cleanup.
        m_pSimulator = new CSimulator(m_services, *settings, std::move(pPanel));
        return VRInitError_None;
    }

    // The exchange leaves null behind, so a second Cleanup deletes nothing.
    void Cleanup() override { delete std::exchange(m_pSimulator, nullptr); }
    const char* const* GetInterfaceVersions() override { return k_rgpchDriverInterfaceVersions; }
    void RunFrame() override { m_pSimulator->RunFrame(); }

    // Nothing here draws power.
    bool ShouldBlockStandbyMode() override { return false; }
    void EnterStandby() override {}
    void LeaveStandby() override {}

private:
    DriverServices_t m_services;
    /// Left alone when the process exits without Cleanup, since the server has gone by then.
    CSimulator* m_pSimulator = nullptr;
};

} // namespace

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    // One provider for the whole process, made on the first call; the caller gets a pointer to it
    // and must not delete it.
    static CNullProvider s_provider;
    IServerTrackedDeviceProvider* const pProvider = &s_provider;
    return FindOfferedInterface(pchVersion, {{IServerTrackedDeviceProvider_Version, pProvider}},
                                pnError);
}
