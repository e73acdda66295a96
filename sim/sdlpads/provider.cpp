// The virtual pads' entry point: a driver without devices, whose pads the game-controller driver
// finds in the same process's SDL.

#include "sdlpads/padcommands.h"

#include "os/display/sdlsubsystems.h"

#include "tandril/driver.h"
#include "tandril/mailbox.h"
#include "vrcommon/context/interfacecontext.h"

#include <optional>
#include <string_view>

using namespace vr;

namespace {

class CSdlPadsProvider final : public IServerTrackedDeviceProvider {
public:
    EVRInitError Init(IVRDriverContext* pContext) override {
        if (const EVRInitError eError = m_services.Init(pContext))
            return eError;
        // The mailbox client asks this for its interface.
        InitInterfaceContext(
            [pContext](const char* pchVersion) -> void* {
                const bool bNeeded = std::string_view(pchVersion) == IVRMailbox_Version;
                return bNeeded ? pContext->GetGenericInterface(pchVersion) : nullptr;
            },
            false);
        // Our own hold on SDL's joysticks, so that the pads outlive another user's quitting.
        m_joysticks.emplace(SDL_INIT_JOYSTICK);
        if (!m_joysticks->IsStarted()) {
            m_joysticks.reset();
            return VRInitError_Driver_Failed;
        }
        m_commands.emplace(*m_services.pLog);
        return VRInitError_None;
    }

    void Cleanup() override {
        m_commands.reset();
        m_joysticks.reset();
        ClearInterfaceContext();
    }

    const char* const* GetInterfaceVersions() override { return k_rgpchDriverInterfaceVersions; }
    void RunFrame() override {
        if (m_commands)
            m_commands->Pump();
    }
    bool ShouldBlockStandbyMode() override { return false; }
    void EnterStandby() override {}
    void LeaveStandby() override {}

private:
    DriverServices_t m_services;
    std::optional<os::CSdlSubsystems> m_joysticks;
    std::optional<CPadCommands> m_commands;
};

} // namespace

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    static CSdlPadsProvider s_provider;
    IServerTrackedDeviceProvider* const pProvider = &s_provider;
    return FindOfferedInterface(pchVersion, {{IServerTrackedDeviceProvider_Version, pProvider}},
                                pnError);
}
