/*
 * Starts the threads that the devices' displays need and serves the clients' requests for swap
 * texture sets. Adding a device can start the vsync thread and the virtual display thread, while
 * the submit thread waits until a client first asks for a texture set. The sets belong to the
 * headset's direct-mode driver, and the connection threads share them.
 */
#include "trackhub/drivers/display/driveroutputs.h"

#include "generated_proto/vr_device_messages.pb.h"
#include "trackhub/core/clients/appcorecontext.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcore/ipc/connectionthread.h"

using namespace vr;

void CDriverOutputs::OnDeviceAdded(TrackedDeviceIndex_t unDevice) {
    if (unDevice == k_unTrackedDeviceIndex_Hmd &&
        !GetHeadsetProperty<bool>(Prop_ReportsTimeSinceVSync_Bool))
        StartVsyncThread();

    // One thread serves all virtual displays, so only the first device with such a component
    // starts it. It gets a lookup function rather than that device's component.
    if (!m_virtualDisplayThread && m_drivers.GetVirtualDisplayComponent(unDevice)) {
        m_virtualDisplayThread.emplace(
            std::bind_front(&CDriverManager::GetVirtualDisplayComponent, &m_drivers), m_vsync);
        m_virtualDisplayThread->Start();
    }
}

void CDriverOutputs::Shutdown() {
    // The submit thread holds a reference to the sets, so it must have ended before they go. Its
    // destructor stops and joins it.
    m_submitThread.reset();
    m_sets.reset();
    m_vsyncThread.reset();
    if (m_virtualDisplayThread) {
        m_virtualDisplayThread.reset();
        LogWithLevel(LogLevel_Detail, "VirtualDisplay Server thread joined");
    }
}

void CDriverOutputs::RegisterHandlers(CConnectionThread& connection) {
    // The sets are made under the client's process id, which lets OnClientDisconnected destroy
    // those that it leaves behind.
    connection.RegisterHandler<VRMsg_CreateSwapTextureSet, CAppCoreContext>(
        [this](CAppCoreContext& client, const auto& request, auto& response) {
            const auto [ulFirst, ulSecond, ulThird] = CreateSwapTextureSet(
                client.GetProcessId(),
                {request.width(), request.height(), request.format(), request.sample_count()});
            response.set_texture_handle_0(ulFirst);
            response.set_texture_handle_1(ulSecond);
            response.set_texture_handle_2(ulThird);
            return true;
        });
    connection.RegisterHandler<VRMsg_DestroySwapTextureSet>([this](auto&, const auto& request) {
        if (CSwapTextureSets* pSets = FindSwapTextureSets())
            pSets->Destroy(request.texture_handle());
        return true;
    });
}

void CDriverOutputs::OnClientDisconnected(uint32_t unPid) {
    if (CSwapTextureSets* pSets = FindSwapTextureSets())
        pSets->DestroyAllOf(unPid);
}

void CDriverOutputs::StartVsyncThread() {
    IVRDisplayComponent* pDisplay = m_drivers.GetDisplayComponent(k_unTrackedDeviceIndex_Hmd);
    if (!pDisplay)
        return;
    DisplayRect_t bounds{};
    pDisplay->GetWindowBounds(&bounds.nX, &bounds.nY, &bounds.unWidth, &bounds.unHeight);
    m_vsyncThread.emplace(m_vsync, GetHeadsetProperty<int32_t>(Prop_EdidVendorID_Int32), bounds);
    m_vsyncThread->Start();
}

CSwapTextureSets::Values_t CDriverOutputs::CreateSwapTextureSet(uint32_t unPid,
                                                                const SwapTextureSetDesc_t& desc) {
    CSwapTextureSets* pSets = FindSwapTextureSets();
    if (!pSets)
        return {};
    const CSwapTextureSets::Values_t values = pSets->Create(unPid, desc);
    // FindSwapTextureSets has released the mutex by now. StartSubmitThread takes it again, and a
    // std::mutex can't be locked twice by one thread.
    StartSubmitThread(*pSets);
    return values;
}

// The test and the start share one lock, so two clients asking at once get one thread between
// them. The component is dereferenced unchecked because the caller has sets, which exist only
// after it was found.
void CDriverOutputs::StartSubmitThread(CSwapTextureSets& sets) {
    const std::scoped_lock lock(m_driverDirectMutex);
    if (m_submitThread)
        return;
    m_submitThread.emplace(*m_drivers.GetDriverDirectModeComponent(k_unTrackedDeviceIndex_Hmd),
                           sets, m_vsync,
                           GetHeadsetProperty<bool>(Prop_DriverDirectModeSendsVsyncEvents_Bool));
    m_submitThread->Start();
}

// Makes the sets on first use, whichever request or disconnection comes first. The lock covers
// both the test and the making, so all callers get the same object.
CSwapTextureSets* CDriverOutputs::FindSwapTextureSets() {
    auto* pDriver = m_drivers.GetDriverDirectModeComponent(k_unTrackedDeviceIndex_Hmd);
    if (!pDriver)
        return nullptr;
    const std::scoped_lock lock(m_driverDirectMutex);
    return m_sets ? &*m_sets : &m_sets.emplace(*pDriver);
}
