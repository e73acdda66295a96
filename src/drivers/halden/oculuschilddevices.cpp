/*
 * Finds the headset's cameras and controllers through the runtime, creates a driver for each and
 * offers it to the server, then passes tracking states on to them. Update drives this: it attaches
 * the remote, detects devices, and hands one tracking state to the activated ones. Detection
 * relies on slots, one per tracker index and per hand, where a non-null pointer means that the
 * device was already offered. The list owns the devices and the slots only point to them, so
 * Shutdown has to empty both.
 */
#include "drivers/halden/oculuschilddevices.h"

#include "drivers/halden/hmdidentity.h"
#include "drivers/halden/oculuscameratransformdriver.h"
#include "drivers/halden/oculustouchcontrollerdriver.h"
#include "drivers/halden/ovrruntime.h"

#include "vrcommon/driverlog/driverlogrelay.h"

#include "tandril/driverhost.h"
#include "tandril/propertyaccessor.h"

namespace {

// Works on its own copy, so that the const m_host can be initialized with the resources already in
// place.
OculusDeviceHost_t WithHandResources(OculusDeviceHost_t host, CAnimResourceManager* pResources) {
    host.pHandResources = pResources;
    return host;
}

} // namespace

// m_pHandResources is declared before m_host in the class and is therefore built first, which
// m_host needs to take its pointer. Swapping the two members would pass on a pointer that is not
// set yet.
COculusChildDevices::COculusChildDevices(COculusState& state, const OculusDeviceHost_t& host,
                                         vr::IVRResources* pResources, std::string sHeadsetSerial)
    : m_state(state),
      m_pHandResources(pResources ? std::make_unique<CAnimResourceManager>(*pResources) : nullptr),
      m_host(WithHandResources(host, m_pHandResources.get())),
      m_sHeadsetSerial(std::move(sHeadsetSerial)), m_remote(state, host.pInput) {}

COculusChildDevices::~COculusChildDevices() {
    Shutdown();
}

void COculusChildDevices::Update() {
    if (!OvrApi())
        return;
    AttachRemoteOnceHeadsetIsActive();
    m_remote.Update(m_sHeadsetSerial);
    // Each use of the session ends before the next begins: a shared lock taken twice by one
    // thread would wait behind a thread that waits to destroy the session.
    DetectDevices();
    const std::optional<OvrTrackingState_t> tracking =
        CallWithSession(m_state, std::optional<OvrTrackingState_t>{},
                        [](const LibOvrApi_t& api, OvrSession_t session) {
                            return std::optional(api.ovr_GetTrackingState(
                                session, api.ovr_GetTimeInSeconds(), true));
                        });
    if (!tracking)
        return;
    const std::lock_guard lock(m_devicesMutex);
    for (const auto& pDevice : m_devices) {
        // A device is listed before the server activates it, and stays listed if the server
        // refuses it. Until it is activated it has no index to report under.
        if (pDevice->IsActivated())
            pDevice->UpdateFromTrackingState(*tracking);
    }
}

void COculusChildDevices::AttachRemoteOnceHeadsetIsActive() {
    if (m_remote.HasComponents())
        return;
    // The headset is the system's first device, and writes its serial number when the server
    // activates it.
    const vr::CPropertyAccessor properties(m_host.pProperties);
    // This is tried again on each Update until the headset's own serial number is found. Comparing
    // the serials keeps the remote off a headset that another driver provides.
    const auto ulHeadset =
        properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd);
    if (ulHeadset != vr::k_ulInvalidPropertyContainer &&
        properties.GetStringProperty(ulHeadset, vr::Prop_SerialNumber_String) == m_sHeadsetSerial)
        m_remote.SetupInputComponents(ulHeadset);
}

void COculusChildDevices::DetectDevices() {
    // Both values come from one use of the session. Without a session both are 0, which adds
    // nothing and removes nothing.
    const auto [unTrackerCount, unControllers] = CallWithSession(
        m_state, std::pair<uint32_t, uint32_t>{}, [](const LibOvrApi_t& api, OvrSession_t session) {
            return std::pair(api.ovr_GetTrackerCount(session),
                             api.ovr_GetConnectedControllerTypes(session));
        });
    DetectCameras(unTrackerCount);
    DetectControllers(unControllers);
}

void COculusChildDevices::DetectCameras(uint32_t unCount) {
    // The Rift S tracks with cameras built into the headset, so there are none to show as separate
    // devices.
    if (GetHmdType(m_state) == OvrHmd_RiftS)
        return;
    // The slots only grow. If the count falls from 3 to 2 and rises again, slot 2 still holds its
    // camera and no second one is created.
    if (m_cameras.size() < unCount)
        m_cameras.resize(unCount, nullptr);
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex) {
        if (m_cameras[unIndex])
            continue;
        DriverLogf("Detected new Oculus tracker: %d\n", unIndex);
        auto pCamera = std::make_unique<COculusCameraTransformDriver>(m_state, m_host);
        // Initialize comes before Add, because Add gives the server the serial number that it
        // builds. A failure leaves the slot empty, so the next Update tries again.
        if (!pCamera->Initialize(unIndex)) {
            DriverLog("Unable to init Oculus tracker\n");
            continue;
        }
        m_cameras[unIndex] = pCamera.get();
        Add(std::move(pCamera), vr::TrackedDeviceClass_TrackingReference,
            "Oculus tracker driver rejected by trackhub\n");
    }
}

void COculusChildDevices::DetectControllers(uint32_t unConnected) {
    // Hand 0 is the left and hand 1 the right. With just the right Touch bit set, hand 0 is
    // skipped and slot 1 is filled. A controller that disconnects keeps its slot.
    for (int32_t nHand = 0; nHand < 2; ++nHand) {
        const uint32_t unMask = nHand == 0 ? OvrControllerType_LTouch : OvrControllerType_RTouch;
        if ((unConnected & unMask) == 0 || m_rgpControllers[nHand])
            continue;
        DriverLogf("Detected new Oculus Touch controller: %d/%d\n", nHand, unMask);
        auto pController = std::make_unique<COculusTouchControllerDriver>(m_state, m_host);
        if (!pController->Initialize(nHand, unMask)) {
            DriverLog("Unable to init Oculus Touch controller\n");
            continue;
        }
        m_rgpControllers[nHand] = pController.get();
        Add(std::move(pController), vr::TrackedDeviceClass_Controller,
            "Oculus Touch controller driver rejected by trackhub\n");
    }
}

void COculusChildDevices::Add(std::unique_ptr<IOculusTrackedDeviceDriver> pDevice,
                              vr::ETrackedDeviceClass eClass, const char* pchRefusal) {
    // Taken before the move empties pDevice. When the vector grows it moves the owning pointers,
    // not the devices, so this one stays valid until Shutdown.
    IOculusTrackedDeviceDriver* pAdded = pDevice.get();
    {
        // The lock covers just the insertion. The mutex is not recursive, so the server is called
        // without it in case that call leads back to a method that walks the list.
        const std::lock_guard lock(m_devicesMutex);
        m_devices.push_back(std::move(pDevice));
    }
    if (!m_host.pHost ||
        !m_host.pHost->TrackedDeviceAdded(pAdded->GetSerialNumber().c_str(), eClass, pAdded))
        DriverLog(pchRefusal);
}

void COculusChildDevices::HandleServerEvent(const vr::VREvent_t& event) {
    const std::lock_guard lock(m_devicesMutex);
    for (const auto& pDevice : m_devices)
        pDevice->HandleServerEvent(event);
}

void COculusChildDevices::RunFrame() {
    const std::lock_guard lock(m_devicesMutex);
    for (const auto& pDevice : m_devices)
        pDevice->RunFrame();
}

void COculusChildDevices::Shutdown() {
    // The devices move to a local list under the lock and are shut down outside it, while the
    // frame thread's walks find an empty list. A second call, such as the destructor's, has no
    // devices left to handle.
    std::vector<std::unique_ptr<IOculusTrackedDeviceDriver>> devices;
    {
        const std::lock_guard lock(m_devicesMutex);
        devices.swap(m_devices);
    }
    for (const auto& pDevice : devices) {
        pDevice->Deactivate();
        pDevice->Shutdown();
    }
    // The local list still owns the devices here, so the slots are cleared before their targets
    // are deleted. No lock guards the slots, so Update must not be running.
    m_cameras.clear();
    m_rgpControllers[0] = m_rgpControllers[1] = nullptr;
}
