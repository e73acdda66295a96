#pragma once

#include "tandril/propertyaccessor.h"
#include "trackhub/drivers/display/driverdirectsubmitframethread.h"
#include "trackhub/drivers/display/dxgivsyncupdatethread.h"
#include "trackhub/drivers/display/virtualdisplayserverthread.h"

class CConnectionThread;
class CDriverManager;

/// The server's share in showing frames: it starts the threads that the devices' kinds of display
/// need, and answers the requests for swap texture sets.
class CDriverOutputs {
public:
    CDriverOutputs(const CDriverManager& drivers, vr::IVRProperties& properties, IVsyncSink& vsync)
        : m_drivers(drivers), m_properties(&properties), m_vsync(vsync) {}

    /// On the main thread, after the device's activation.
    void OnDeviceAdded(vr::TrackedDeviceIndex_t unDevice);

    /// On the main thread, after the connections have ended and before the devices go.
    void Shutdown();

    // For connection threads.
    void RegisterHandlers(CConnectionThread& connection);
    void OnClientDisconnected(uint32_t unPid);

private:
    void StartVsyncThread();
    CSwapTextureSets::Values_t CreateSwapTextureSet(uint32_t unPid,
                                                    const vr::SwapTextureSetDesc_t& desc);
    void StartSubmitThread(CSwapTextureSets& sets);
    /// Null while there is no headset with a direct-mode component.
    CSwapTextureSets* FindSwapTextureSets();

    template <class T>
    T GetHeadsetProperty(vr::ETrackedDeviceProperty eProperty) const {
        return m_properties.Get<T>(
            m_properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd),
            eProperty);
    }

    const CDriverManager& m_drivers;
    const vr::CPropertyAccessor m_properties;
    IVsyncSink& m_vsync;

    std::optional<CDXGIVSyncUpdateThread> m_vsyncThread;
    std::optional<CVirtualDisplayServerThread> m_virtualDisplayThread;

    std::mutex m_driverDirectMutex; ///< Guards the making of these two.
    std::optional<CSwapTextureSets> m_sets;
    std::optional<CDriverDirectSubmitFrameThread> m_submitThread;
};
