// A display redirect whose virtual display is a plug-in of the compositor, and logs what it gets.

#include "tandril/driver.h"
#include "tandril/ipcresourcemanager.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>

using namespace vr;

namespace {

class CRedirectDevice final : public IServerTrackedDeviceProvider, ITrackedDeviceServerDriver {
    EVRInitError Init(IVRDriverContext* pContext) override {
        const EVRInitError eError = m_services.Init(pContext);
        if (!eError)
            m_services.pHost->TrackedDeviceAdded("link", TrackedDeviceClass_DisplayRedirect, this);
        return eError;
    }
    void Cleanup() override {}
    const char* const* GetInterfaceVersions() override { return k_rgpchDriverInterfaceVersions; }
    void RunFrame() override {}
    bool ShouldBlockStandbyMode() override { return false; }
    void EnterStandby() override {}
    void LeaveStandby() override {}

    EVRInitError Activate(TrackedDeviceIndex_t) override { return VRInitError_None; }
    void Deactivate() override {}
    void* GetComponent(const char*) override { return nullptr; }
    void DebugRequest(const char*, char*, uint32_t) override {}
    DriverPose_t GetPose() override { return {}; }

    DriverServices_t m_services;
} g_device;

class CPlugin final : public ISceneMixerPluginProvider, public IVRVirtualDisplay {
    EVRInitError Init(IVRDriverContext* pContext) override {
        m_pContext = pContext;
        return VRInitError_None;
    }
    void Cleanup() override { Log("cleaned up"); }
    const char* const* GetInterfaceVersions() override { return k_rgpchDriverInterfaceVersions; }
    void* GetComponent(const char* pchVersion) override {
        return FindOfferedInterface(
            pchVersion, {{IVRVirtualDisplay_Version, static_cast<IVRVirtualDisplay*>(this)}});
    }

    void Present(const VirtualDisplayPresent_t* pPresent, uint32_t) override {
        if (pPresent->ulBackbuffer != 0 && !std::exchange(m_bPresented, true)) {
            SharedTextureHandle_t ulBuffer = 0;
            Get<IVRIPCResourceManagerClient>(IVRIPCResourceManagerClient_Version)
                .NewSharedBuffer(64, 0, &ulBuffer);
            Log(ulBuffer != 0 ? "has a frame and a buffer" : "has no buffer");
        }

        // It has no room for the event that follows an HDCP error.
        auto& host = Get<ISceneMixerDriverHost>(ISceneMixerDriverHost_Version);
        for (VREvent_t event; host.PollNextEvent(&event);) {
            if (event.eType == VREvent_Compositor_HDCPError) {
                host.PollNextEvent(&event, 1);
                return;
            }
            if (event.eType == VREvent_StatusUpdate)
                Log(("status " + std::to_string(event.data.unStatus)).c_str());
        }
    }
    void WaitForPresent() override { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
    bool GetTimeSinceLastVsync(float*, uint64_t*) override { return false; }

    template <class Interface>
    Interface& Get(const char* pchVersion) {
        return *GetDriverInterface<Interface>(*m_pContext, pchVersion);
    }
    void Log(const char* pchText) { Get<IVRDriverLog>(IVRDriverLog_Version).Log(pchText); }

    IVRDriverContext* m_pContext = nullptr;
    bool m_bPresented = false;
} g_plugin;

} // namespace

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    return FindOfferedInterface(
        pchVersion,
        {{IServerTrackedDeviceProvider_Version,
          static_cast<IServerTrackedDeviceProvider*>(&g_device)},
         {ISceneMixerPluginProvider_Version, static_cast<ISceneMixerPluginProvider*>(&g_plugin)}},
        pnError);
}
