/*
 * Declares the server object, which owns the parts of the server and connects them. Drivers and
 * common code reach it through the public overrides, most of which pass the call to one member.
 * Its private overrides are callbacks through which devices, clients and input report back. The
 * members are built in the order of their declaration and destroyed in reverse, and many hold
 * references to earlier ones, so moving a declaration can break construction or shutdown.
 */
#pragma once

#include "tandril/internal/trackhubinternal.h"
#include "trackhub/apps/appinfomanager.h"
#include "trackhub/apps/systemprocesswatchdog.h"
#include "trackhub/core/audioevents.h"
#include "trackhub/core/clientadmission.h"
#include "trackhub/core/keptservertracking.h"
#include "trackhub/core/mainlooppacer.h"
#include "trackhub/core/servicelink.h"
#include "trackhub/core/storelink.h"
#include "trackhub/drivers/adapters/earlierdriverinterfaces.h"
#include "trackhub/input/vrinputserver.h"
#include "trackhub/webinterface/webinterface.h"
#include "vrcommon/applications/vrapplicationslatest.h"
#include "vrcommon/buffers/vrblockqueuemanager.h"
#include "vrcommon/buffers/vriobuffer.h"
#include "vrcommon/chaperone/chaperoneserver.h"
#include "vrcommon/perfstats/remoteperfstats.h"
#include "vrcommon/properties/mcstore.h"
#include "vrcommon/rendermodels/rendermodelmanager.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcommon/sharedstate/camerapassthroughstate.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/spatialanchorstore.h"
#include "vrcore/logflood.h"

#include <thread>

// Taken by value and kept unchanged for the server's life. The config folder goes to the
// application manager, and the wait for the status panel to the process lifetime.
struct ServerOptions_t {
    std::string sConfigFolder;
    bool bSafeMode = false;
    bool bWaitForStatusPanel = false;
};

/// The server. It owns the members that do the work, and is where they meet:
///
/// - trackhub_startup.cpp: the order in which they start and stop, and the registered interfaces;
/// - trackhub_handlers.cpp: who answers which requests;
/// - trackhub.cpp: the frame, and who hears of events, devices and clients.
///
/// The thread that makes it is the main thread. The operations of its interfaces are for any.
class CTrackHub final : public vr::ITrackHubInternal,
                        public IDriverServer,
                        private CDeviceHub::IListener,
                        private IClientListener,
                        private IInputHost,
                        private IInputServerListener {
public:
    // Must run on the thread that will run the frames, since m_mainThread is recorded during
    // construction.
    explicit CTrackHub(ServerOptions_t options);

    /// Ends the connections, unloads the drivers and saves the settings.
    ~CTrackHub();

    /// Clients can connect as soon as it has succeeded.
    vr::EVRInitError Init();

    /// Waits for an event or another wake, at most as long as the pacer lets it, and gives every
    /// member its turn.
    void RunFrame();

    CProcessLifetime& GetLifetime() { return m_lifetime; }

    void QueueEvent(vr::EVREventType eType, vr::TrackedDeviceIndex_t unDevice,
                    const vr::VREventData_t& data = {}, double flAgeSeconds = 0,
                    uint32_t unTargetPid = 0) override {
        // An age counts back from now while the queue takes an offset, hence the sign: an event
        // 0.5 seconds old is queued with an offset of -0.5.
        m_events.QueueEvent(eType, unDevice, data, -flAgeSeconds, unTargetPid);
    }
    void SendMailboxMessage(const std::string& sMailbox, const Json::Value& message) override;
    void ReportAssert(const char* pchFile, uint32_t unLine, bool bFatal,
                      const char* pchText) override;
    // Returns the location that was set before, for the caller to restore.
    const char* SetThreadWatchdogLocation(const char* pchLocation) override;

    // These getters hand out references and pointers to members, which are valid as long as the
    // server object is.
    CDriverManager& GetDriverManager() override { return m_drivers; }
    CSettingsManager& GetSettingsManager() override { return m_settings; }
    vr::IVRChaperoneServerDriver& GetChaperoneServerDriver() override { return m_chaperone; }
    IDriverInputServer* GetDriverInputServer() override { return &m_input.GetDriverComponents(); }
    // The read-only type lets callers look at the block without writing through it.
    const CReadOnlySharedBlock<EventRing_t>& GetEventBlock() override {
        return m_events.GetBlock();
    }
    const CReadOnlySharedBlock<TrackingState_t>& GetTrackingBlock() override {
        return m_trackingSharedState;
    }
    // Calls the reader under the compositor block's lock, or not at all if the lock is not
    // obtained.
    void ReadFrameTimings(const std::function<void(const FrameTimingRings_t&)>& reader) override;

    bool IsShuttingDown() override { return m_lifetime.IsQuitting(); }
    // An atomic flag, so that it can be asked from another thread without a lock.
    bool IsTrackingStateReady() override { return m_bTrackingStateReady; }
    bool IsPastDriverFrameDeadline() override {
        return m_devices.GetRunner().IsPastDriverFrameDeadline();
    }

    // The driver's number is stored with the device, and DropPendingTrackedDevices later finds the
    // driver's devices by it.
    bool AddPendingTrackedDevice(uint32_t unDriver, const std::string& sSerial,
                                 vr::ETrackedDeviceClass eClass, void* pDriverObject) override {
        return m_devices.GetPendingDevices().AddPendingTrackedDevice(
            {unDriver, sSerial, eClass, pDriverObject});
    }
    void DropPendingTrackedDevices(uint32_t unDriver) override {
        m_devices.GetPendingDevices().DropDevicesOf(unDriver);
    }
    // The driver's number goes along with the device index, so the table knows who is reporting.
    void OnDriverPoseUpdated(uint32_t unDriver, vr::TrackedDeviceIndex_t unDevice,
                             const vr::DriverPose_t& pose) override {
        m_devices.GetTable().OnDriverPoseUpdated(unDriver, unDevice, pose);
    }
    void OnVendorSpecificEvent(uint32_t unDriver, vr::TrackedDeviceIndex_t unDevice,
                               vr::EVREventType eType, const vr::VREventData_t& data,
                               double flTimeOffset) override {
        m_devices.GetTable().OnVendorSpecificEvent(unDriver, unDevice, eType, data, flTimeOffset);
    }
    void SendVsyncEvent(double flTimeOffset) override {
        m_devices.GetTable().SendVsyncEvent(flTimeOffset);
    }
    void QueueSimpleEvent(vr::EVREventType eType, vr::TrackedDeviceIndex_t unDevice,
                          double flTimeOffset = 0, uint32_t unTargetPid = 0) override {
        // Sends no event data and passes the offset with its sign unchanged. For an event half a
        // second old the caller gives -0.5 here, but 0.5 to QueueEvent above.
        m_events.QueueEvent(eType, unDevice, {}, flTimeOffset, unTargetPid);
    }
    // The three headset setters all go to the display member, whose geometry KeepTrackingState
    // writes again if another process has overwritten it.
    void SetHmdEyeToHead(const vr::HmdMatrix34_t& left, const vr::HmdMatrix34_t& right) override {
        m_devices.GetDisplay().SetHmdEyeToHead(left, right);
    }
    void SetHmdProjectionRaw(const vr::HmdRect2_t& left, const vr::HmdRect2_t& right) override {
        m_devices.GetDisplay().SetHmdProjectionRaw(left, right);
    }
    void SetHmdRecommendedRenderTargetSize(uint32_t unWidth, uint32_t unHeight) override {
        m_devices.GetDisplay().SetHmdRecommendedRenderTargetSize(unWidth, unHeight);
    }

private:
    void RegisterInterfaces();
    // Each of these steps reports failure through its error code, and VRInitError_None means that
    // it succeeded.
    vr::EVRInitError InitProperties();
    vr::EVRInitError InitDrivers();
    vr::EVRInitError InitSharedState();
    vr::EVRInitError InitSettings();
    vr::EVRInitError InitPaths();
    vr::EVRInitError InitSafeMode();
    vr::EVRInitError InitPlayArea();
    vr::EVRInitError InitApplications();
    vr::EVRInitError InitRenderModels();
    vr::EVRInitError InitInput();
    vr::EVRInitError InitWebInterface();
    vr::EVRInitError InitConnections();
    vr::EVRInitError InitOutsideLinks();

    // Called with a connection and the context that belongs to it, as the handlers may need to
    // know the sender.
    void RegisterHandlers(CConnectionThread& connection, CAppCoreContext& context);

    // Called from RunFrame, for one event at a time.
    void ProcessEvent(const VREventRecord_t& event);
    /// Writes the tracking block again where another process made it anew.
    void KeepTrackingState();
    // Gives the service link the compositor's process id once it has presented and is a known
    // client, and 0 otherwise.
    void FollowDisplayHost();
    void ApplySettings();
    // Brings the play area up to date at once for the headset instead of waiting for the next
    // frame.
    void OnDeviceActivated(vr::TrackedDeviceIndex_t unDevice) override;
    void OnDriversLoaded() override;
    void OnClientConnected(const ClientPtr& pClient) override;
    void OnClientAppKeyChanged(const ClientPtr& pClient) override;
    void OnClientDisconnected(const ClientPtr& pClient) override;

    void SetEyeGaze(const vr::EyeGazeSample_t& sample) override {
        // The lock is a temporary, held just for this one push.
        m_trackingSharedState.Lock()->PushEyeGaze(sample);
    }
    RegisteredInput_t GetRegisteredInput(const std::string& sAppKey) override;
    bool IsDriverPresent(const char* pchDriver) override {
        // A handle of 0 stands for a driver that is not there.
        return m_drivers.GetDriverHandle(pchDriver) != 0;
    }
    bool IsDeviceConnected(vr::TrackedDeviceIndex_t unDevice) override {
        return m_devices.GetTable().IsDeviceConnected(unDevice);
    }
    bool IsQuarnAvailable() override { return m_store.IsQuarnAvailable(); }
    // The path handle and the last number are not needed by the devices and are dropped here.
    void OnBooleanComponentUpdated(vr::PropertyContainerHandle_t ulContainer,
                                   const std::string& sName, vr::PathHandle_t, bool bValue,
                                   int64_t) override {
        m_devices.OnBooleanComponentUpdated(ulContainer, sName, bValue);
    }

    /// Wakes the main loop for what other threads send; what it sends itself, it reads in turn.
    void WakeMainLoopFromElsewhere() {
        // A wake from the main thread itself would end its next wait at once, although it reads
        // its own events anyway.
        if (std::this_thread::get_id() != m_mainThread)
            m_events.WakeMainLoop();
    }

    // Declared first because m_lifetime and m_applications read it in their initializers.
    const ServerOptions_t m_options;
    // Also declared early: WakeMainLoopFromElsewhere compares against it, and m_mailboxes is given
    // a callback to that method.
    const std::thread::id m_mainThread = std::this_thread::get_id();
    std::atomic<bool> m_bTrackingStateReady = false;

    // Many later members hold a reference to this queue, so it is built before them and outlives
    // them.
    CEventQueue m_events;
    CMainLoopPacer m_pacer{CMainLoopPacer::Clock::now()};
    CSharedBlock<TrackingState_t> m_trackingSharedState;
    CKeptServerTracking m_keptTracking;
    /// A process that writes over the tracking block may do so at every turn.
    CLogFlood m_scribbles;
    // Other processes write this block too, so what it says is checked before use, as
    // FollowDisplayHost does with the process id.
    CSharedBlock<CompositorSharedState_t> m_compositorState;
    CSharedBlock<CameraPassthroughState_t> m_cameraPassthroughState;
    CSharedBlock<SpatialAnchorsState_t> m_anchorsState;

    // What drivers and common code reach by interface name.
    CPropertyManager m_properties;
    // Paths are built on top of the properties, so m_properties has to come first.
    CPathManager_Server m_paths{m_properties};
    CSettingsManager m_settings;
    CVRResourcesLatest m_resources;
    // The callback may run on whichever thread sends a message, and it wakes the loop only when
    // that is not the main thread.
    CVRMailboxServer m_mailboxes{m_paths, [this] { WakeMainLoopFromElsewhere(); }};
    CMCStore m_mcStore{m_properties, m_events.GetPoster()};
    CVRIOBuffer m_ioBuffers{m_properties};
    CVRBlockQueueManager m_blockQueues{m_properties, m_paths, &m_paths};
    CVRChaperoneServer m_chaperone;
    CRenderModelManager m_renderModels;
    CDriverManager m_drivers;

    // Comes before the lifetime, the applications, the watchdogs, the input server and the
    // admission, which all refer to it.
    CClientList m_clients;
    CProcessLifetime m_lifetime{m_clients, m_events, m_options.bWaitForStatusPanel};
    CAppInfoManager m_applications{m_options.sConfigFolder, m_clients, m_lifetime, m_events};
    vr::CVRApplicationsLatest m_applicationsForDrivers;
    // The two watchdogs share one class and differ in the constant that says which process to
    // watch.
    CSystemProcessWatchdog m_dashboardWatchdog{CSystemProcessWatchdog::k_dashboard, m_lifetime,
                                               m_clients};
    CSystemProcessWatchdog m_webHelperWatchdog{CSystemProcessWatchdog::k_webHelper, m_lifetime,
                                               m_clients};
    // Must be built before m_earlierInterfaces and m_store, whose initializers already call
    // methods on it.
    CDeviceHub m_devices;
    CEarlierDriverInterfaces m_earlierInterfaces{m_devices.GetLegacyInput(), m_paths, m_ioBuffers,
                                                 m_blockQueues};
    // Receives this object as its host while later members do not exist yet. It must not ask
    // IsQuarnAvailable during construction, because that reads m_store, which is declared further
    // down.
    CVRInputServer m_input{{*this, m_settings, m_paths, m_resources, m_renderModels, m_events,
                            m_clients, vr::CPathAccessor(&m_paths),
                            vr::CPropertyAccessor(&m_properties)}};
    // The lambda looks the manifest up at the time of each call, so it keeps no pointer that could
    // go stale.
    CWebInterface m_web{{m_mailboxes, m_events, m_settings, m_applications, m_properties, m_drivers,
                         [this](const std::string& sAppKey) {
                             return m_input.GetManifests().PeekManifest(sAppKey).pManifest;
                         }}};

    // The callback runs on the store worker's thread, so m_input.RunQuarnFrame does too. Declared
    // after m_input, the link is destroyed first, and its destructor stops the worker while
    // m_input still exists.
    CStoreLink m_store{m_devices.GetServices(), [this] { m_input.RunQuarnFrame(); }};
    // Its elevation thread uses m_events and is joined when this member is destroyed, which
    // happens before the queue goes.
    CServiceLink m_service{m_events, m_trackingSharedState, m_lifetime};
    // Both optional members are empty after construction unless a constructor or a later step
    // fills them.
    std::optional<CAudioEvents> m_audioEvents;
    std::optional<CRemotePerfStats> m_remotePerfStats;

    // Near the end, so that the connections are destroyed before the members that answer their
    // requests.
    CServerConnections m_connections;
    // Refers to m_connections, so it follows them and is the first member to be destroyed.
    CClientAdmission m_admission{m_clients, m_connections, m_devices, m_lifetime};
};
