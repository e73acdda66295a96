/*
 * Runs a headset of the older Oculus runtime as a tracked device that is also its own display and
 * direct mode component. Init opens the runtime session and fills the headset description and eye
 * render descriptions, which Activate and the display calls later read, so it has to succeed
 * first. Poses go from the runtime's tracking state through HeadsetPoseFrom to the host, driven by
 * a short-lived thread that Activate starts and then by Present. The same pass adds the tracking
 * camera and publishes its pose. Texture and frame calls are handed on to m_direct, which borrows
 * the session and so is shut down before it.
 */
#include "drivers/halden_legacy/oculushmdlatest.h"

#include "drivers/halden_legacy/legacydeviceicons.h"
#include "drivers/halden_legacy/legacyruntime.h"

#include "vrcommon/driverlog/driverlogrelay.h"
#include "vrcore/thread.h"

#include "tandril/driverhost.h"
#include "tandril/propertyaccessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The sleep between two passes, so the real period is 2 ms plus the time one pass takes.
constexpr uint32_t k_unUpdatePeriodMs = 2;
constexpr uint32_t k_unTrackingCaps = OvrLegacyTrackingCap_Orientation |
                                      OvrLegacyTrackingCap_YawCorrection |
                                      OvrLegacyTrackingCap_Position;
// Values of m_desc.nType that Activate tests: type 3 is reported as drifting in yaw, type 6 gets
// its own vsync-to-photons time.
constexpr int32_t k_nDk1 = 3, k_nDk2 = 6;
// In seconds, so 6.96 ms; headsets of another type report 0.
constexpr float k_flDk2VsyncToPhotons = 0.00696f;
// Three steps of an 8-bit channel on a 0 to 1 scale, about 0.0118.
constexpr float k_flBlackClamp = 3.0f / 255;
constexpr int32_t k_nEdidVendorId = 0xD23E;

} // namespace

/// Publishes the poses every 2 ms until it is stopped.
class COculusHmdLatest::CUpdateThread final : public CThread {
public:
    explicit CUpdateThread(COculusHmdLatest& hmd) : m_hmd(hmd) {
        SetName("COculusHmdLatest::UpdateThread");
    }
    // Returns once Run has ended, which takes at most the pass in progress and one sleep. It must
    // be called from another thread, since it joins this one.
    void Stop() {
        m_bStop = true;
        Join();
    }

protected:
    int Run() override {
        while (!m_bStop) {
            m_hmd.PublishPoses();
            Sleep(k_unUpdatePeriodMs);
        }
        return 0;
    }

private:
    COculusHmdLatest& m_hmd;
    std::atomic<bool> m_bStop = false;
};

// Only keeps the pointers; the session and the direct mode device are made in Init, where a
// failure can be returned.
COculusHmdLatest::COculusHmdLatest(vr::ITrackHubDriverHost* pHost, vr::IVRProperties* pProperties)
    : m_pHost(pHost), m_pProperties(pProperties) {}

// Defined here and not in the header, because m_pUpdateThread can only be deleted where
// CUpdateThread is a complete type.
COculusHmdLatest::~COculusHmdLatest() {
    Shutdown();
}

bool COculusHmdLatest::Init() {
    const LegacyOvrApi_t* pApi = LegacyOvrApi();
    // A call that succeeds but yields no session counts as a failure too. The null stored below
    // keeps Shutdown from destroying a session that was never made.
    if (!pApi || OvrFailed(pApi->ovr_Create(&m_session, &m_ulAdapterLuid)) || !m_session) {
        m_session = nullptr;
        DriverLog("ovrHmd_Create failed\n");
        return false;
    }
    m_desc = pApi->ovr_GetHmdDesc(m_session);
    // The serial is a fixed array that may be filled to its last byte without a terminator, so the
    // length is bounded by the array's size.
    m_sSerialNumber.assign(m_desc.achSerialNumber,
                           strnlen(m_desc.achSerialNumber, sizeof(m_desc.achSerialNumber)));
    // A false return from here on leaves the session open; Shutdown, which the destructor also
    // calls, destroys it.
    if (OvrFailed(pApi->ovr_ConfigureTracking(m_session, k_unTrackingCaps, 0))) {
        DriverLogf("ovrHmd_ConfigureTracking failed for %d\n", 0);
        return false;
    }
    if (!m_direct.Init(m_session, m_desc.defaultEyeFov)) {
        DriverLog("Failed to initalize OVR direct mode support.\n");
        return false;
    }
    // Kept for the life of the session: Activate derives the eye distance from these, and the
    // viewport and projection calls answer from them without asking the runtime again.
    for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye)
        m_eyeRenderDescs[nEye] =
            pApi->ovr_GetRenderDesc(m_session, nEye, m_desc.defaultEyeFov[nEye]);
    return true;
}

// The order matters: the thread uses the camera and the session, and direct mode uses the session,
// so each user ends before what it uses. The thread, camera and session are cleared as they go, so
// the destructor's call after an explicit one passes over them.
void COculusHmdLatest::Shutdown() {
    StopUpdateThread();
    if (m_pCamera) {
        m_pCamera->Deactivate();
        m_pCamera.reset();
    }
    m_direct.Shutdown();
    if (m_session) {
        if (const LegacyOvrApi_t* pApi = LegacyOvrApi())
            pApi->ovr_Destroy(m_session);
        m_session = nullptr;
    }
}

vr::EVRInitError COculusHmdLatest::Activate(vr::TrackedDeviceIndex_t unDevice) {
    // Set before the thread starts, because PublishPoses does nothing while the index is invalid.
    m_unDevice = unDevice;
    {
        // Held over creation and start, so that StopUpdateThread can't take a thread that is only
        // half set up.
        const std::lock_guard lock(m_updateThreadMutex);
        m_pUpdateThread = std::make_unique<CUpdateThread>(*this);
        if (!m_pUpdateThread->Start()) {
            m_pUpdateThread.reset();
            return vr::VRInitError_Driver_Failed;
        }
    }
    const LegacyOvrApi_t* pApi = LegacyOvrApi();
    const vr::CPropertyAccessor properties(m_pProperties);
    const auto ulContainer = properties.TrackedDeviceToPropertyContainer(unDevice);
    const OvrVector3f_t& left = m_eyeRenderDescs[OvrEye_Left].hmdToEyeViewOffset;
    const OvrVector3f_t& right = m_eyeRenderDescs[OvrEye_Right].hmdToEyeViewOffset;
    // The straight-line distance between the two eye offsets. With x at -0.032 and 0.032 and equal
    // y and z it is 0.064 m.
    const float flIpd = std::hypot(right.x - left.x, right.y - left.y, right.z - left.z);
    const uint64_t ulType = static_cast<uint64_t>(m_desc.nType);
    std::string sModel(m_desc.achProductName,
                       strnlen(m_desc.achProductName, sizeof(m_desc.achProductName)));
    // Without a product name the model is built from the two ids. The casts keep each within 0 to
    // 65535, so an id of -1 would print as 65535, and the longest text fits the buffer easily.
    if (sModel.empty()) {
        char rchModel[64];
        std::snprintf(rchModel, sizeof(rchModel), "Unknown(%u, %u)",
                      static_cast<uint16_t>(m_desc.nVendorId),
                      static_cast<uint16_t>(m_desc.nProductId));
        sModel = rchModel;
    }

    properties.SetBoolProperty(ulContainer, vr::Prop_IsOnDesktop_Bool, false);
    properties.SetBoolProperty(ulContainer, vr::Prop_WillDriftInYaw_Bool, m_desc.nType == k_nDk1);
    properties.SetFloatProperty(ulContainer, vr::Prop_DisplayGCBlackClamp_Float, k_flBlackClamp);
    properties.SetFloatProperty(ulContainer, vr::Prop_UserIpdMeters_Float, flIpd);
    properties.SetFloatProperty(ulContainer, vr::Prop_SecondsFromVsyncToPhotons_Float,
                                m_desc.nType == k_nDk2 ? k_flDk2VsyncToPhotons : 0.0f);
    properties.SetInt32Property(ulContainer, vr::Prop_EdidVendorID_Int32, k_nEdidVendorId);
    properties.SetUint64Property(ulContainer, vr::Prop_HardwareRevision_Uint64, ulType);
    properties.SetFloatProperty(ulContainer, vr::Prop_DisplayFrequency_Float,
                                m_desc.flDisplayRefreshRate);
    properties.SetStringProperty(ulContainer, vr::Prop_ModelNumber_String, sModel);
    // Activation doesn't fail when the runtime's functions are absent; the version property then
    // carries this text instead.
    properties.SetStringProperty(ulContainer, vr::Prop_DriverVersion_String,
                                 pApi ? pApi->ovr_GetVersionString() : "(Unable to load LibOVR)");
    properties.SetUint64Property(ulContainer, vr::Prop_HardwareRevision_Uint64, ulType);
    properties.SetUint64Property(ulContainer, vr::Prop_CurrentUniverseId_Uint64, 1);
    properties.SetStringProperty(ulContainer, vr::Prop_ManufacturerName_String, "Oculus");
    properties.SetStringProperty(ulContainer, vr::Prop_ResourceRoot_String, "halden");
    properties.SetStringProperty(ulContainer, vr::Prop_HardwareRevision_String,
                                 std::to_string(ulType));
    SetLegacyIconProperties(m_pProperties, ulContainer, m_desc.nType, "headset");
    return vr::VRInitError_None;
}

// The thread is joined before the index is cleared, so no update pass of its own is still under
// way when the device counts as inactive.
void COculusHmdLatest::Deactivate() {
    StopUpdateThread();
    m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
}

// Takes the thread out under the lock and joins it outside, so that the lock is not held during
// the wait. Only one caller gets the pointer; a later one finds null and does nothing, which makes
// repeated calls harmless.
void COculusHmdLatest::StopUpdateThread() {
    std::unique_ptr<CUpdateThread> pThread;
    {
        const std::lock_guard lock(m_updateThreadMutex);
        pThread = std::move(m_pUpdateThread);
    }
    if (pThread)
        pThread->Stop();
}

void* COculusHmdLatest::GetComponent(const char* pchComponentNameAndVersion) {
    // Names are compared without regard to case, and a null or unknown name gives null.
    if (!pchComponentNameAndVersion)
        return nullptr;
    // The casts are needed because the class has several bases: the caller gets a bare void
    // pointer, which has to point at the base it asked for and not at the start of the object.
    if (strcasecmp(pchComponentNameAndVersion, vr::IVRDisplayComponent_Version) == 0)
        return static_cast<vr::IVRDisplayComponent*>(this);
    if (strcasecmp(pchComponentNameAndVersion, vr::IVRDriverDirectModeComponent_Version) == 0)
        return static_cast<vr::IVRDriverDirectModeComponent*>(this);
    return nullptr;
}

// No request is supported; the answer is an empty string, written only if there is room for its
// terminator.
void COculusHmdLatest::DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) {
    if (pchResponse && unResponseSize > 0)
        pchResponse[0] = 0;
}

// Turns one tracking state into a driver pose. A zeroed state has no status flags and so yields a
// connected device with an invalid pose and no rotation, which GetPose relies on when there is no
// session.
vr::DriverPose_t COculusHmdLatest::HeadsetPoseFrom(const OvrLegacyTrackingState_t& state) const {
    vr::DriverPose_t pose{};
    // A w of 1 with the other parts zero is the identity rotation, so the pose is given directly
    // in the runtime's own space.
    pose.qWorldFromDriverRotation.w = 1;
    pose.qDriverFromHeadRotation.w = 1;
    pose.bConnected = true;
    const OvrPoseState_t& head = state.headPose;
    pose.vPosition = {{head.pose.position.x, head.pose.position.y, head.pose.position.z}};
    pose.vVelocity = {{head.linearVelocity.x, head.linearVelocity.y, head.linearVelocity.z}};
    pose.vAcceleration = {
        {head.linearAcceleration.x, head.linearAcceleration.y, head.linearAcceleration.z}};
    pose.vAngularVelocity = {
        {head.angularVelocity.x, head.angularVelocity.y, head.angularVelocity.z}};
    const bool bPositionTracked = state.unStatusFlags & OvrLegacyStatus_PositionTracked;
    // Without position tracking the pose rests on orientation alone, so the server is told to
    // expect yaw drift and to apply its head model.
    pose.bWillDriftInYaw = !bPositionTracked;
    pose.bApplyHeadModel = !bPositionTracked;
    if (state.unStatusFlags & OvrLegacyStatus_OrientationTracked) {
        const OvrQuatf_t& q = head.pose.orientation;
        // The runtime stores a quaternion as x, y, z, w and the driver pose takes w first.
        pose.qRotation = {q.w, q.x, q.y, q.z};
        pose.bPoseValid = true;
        // Out of range is reported only for a headset that can track position but doesn't at the
        // moment. One without that capability stays Running_OK on orientation alone.
        pose.eResult = (m_desc.unTrackingCaps & OvrLegacyTrackingCap_Position) && !bPositionTracked
                           ? vr::TrackingResult_Running_OutOfRange
                           : vr::TrackingResult_Running_OK;
    } else {
        pose.qRotation = {1, 0, 0, 0};
        pose.eResult = vr::TrackingResult_Uninitialized;
    }
    return pose;
}

// Answers on demand, apart from the published stream, and takes no lock. A time of 0.0 is passed
// to the runtime, as in PublishPoses.
vr::DriverPose_t COculusHmdLatest::GetPose() {
    const LegacyOvrApi_t* pApi = LegacyOvrApi();
    if (!pApi || !m_session)
        return HeadsetPoseFrom({});
    return HeadsetPoseFrom(pApi->ovr_GetTrackingState(m_session, 0.0, false));
}

void COculusHmdLatest::PublishPoses() {
    const LegacyOvrApi_t* pApi = LegacyOvrApi();
    // Read once, so that the index that was checked is the one published even if Deactivate clears
    // the member meanwhile.
    const vr::TrackedDeviceIndex_t unDevice = m_unDevice;
    if (!pApi || !m_pHost || !m_session || unDevice == vr::k_unTrackedDeviceIndexInvalid)
        return;
    // Also covers m_pCamera, which AddCameraIfTracked creates on the first pass that sees the
    // camera.
    const std::lock_guard lock(m_publishMutex);
    const OvrLegacyTrackingState_t state = pApi->ovr_GetTrackingState(m_session, 0.0, false);
    m_pHost->TrackedDevicePoseUpdated(unDevice, HeadsetPoseFrom(state), sizeof(vr::DriverPose_t));
    // A pass without a tracked camera ends here, so the camera is neither added nor moved and its
    // last published pose stands.
    if (!(state.unStatusFlags & OvrLegacyStatus_CameraPoseTracked))
        return;
    AddCameraIfTracked(state);
    const vr::TrackedDeviceIndex_t unCamera = m_pCamera->GetDeviceIndex();
    // The camera gets its index only when the server activates it, so passes before that publish
    // just the headset. Both poses come from the same tracking state.
    if (unCamera != vr::k_unTrackedDeviceIndexInvalid)
        m_pHost->TrackedDevicePoseUpdated(unCamera, COculusCameraTransformDriver::PoseFrom(state),
                                          sizeof(vr::DriverPose_t));
}

void COculusHmdLatest::AddCameraIfTracked(const OvrLegacyTrackingState_t&) {
    if (m_pCamera)
        return;
    m_pCamera = std::make_unique<COculusCameraTransformDriver>(m_pProperties, m_desc);
    // Set before the camera is offered to the host, because the server may ask it for a pose as
    // soon as it knows the device.
    m_pCamera->SetSession(m_session);
    // The camera is kept even if the host turns it down, so it is offered once and the line is
    // logged once. Its index then stays invalid and no pose is sent for it.
    if (!m_pHost->TrackedDeviceAdded(m_pCamera->GetSerialNumber().c_str(),
                                     vr::TrackedDeviceClass_TrackingReference, m_pCamera.get()))
        DriverLog("Camera tracker driver for rejected by trackhub\n");
}

void COculusHmdLatest::GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                                       uint32_t* punHeight) {
    *pnX = -1;
    *pnY = -1;
    *punWidth = static_cast<uint32_t>(m_desc.resolution.nWidth);
    *punHeight = static_cast<uint32_t>(m_desc.resolution.nHeight);
}

// Takes the larger width and the larger height over both eyes, so one size serves either. Eyes of
// 1000x1200 and 1100x1150 give 1100x1200. Without a session the result is 0x0, and negative sizes
// count as 0.
void COculusHmdLatest::GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) {
    *punWidth = *punHeight = 0;
    const LegacyOvrApi_t* pApi = LegacyOvrApi();
    if (!pApi || !m_session)
        return;
    for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
        const OvrSizei_t size =
            pApi->ovr_GetFovTextureSize(m_session, nEye, m_desc.defaultEyeFov[nEye], 1.0f);
        *punWidth = std::max(*punWidth, static_cast<uint32_t>(std::max(size.nWidth, 0)));
        *punHeight = std::max(*punHeight, static_cast<uint32_t>(std::max(size.nHeight, 0)));
    }
}

void COculusHmdLatest::GetEyeOutputViewport(vr::EVREye eEye, uint32_t* punX, uint32_t* punY,
                                            uint32_t* punWidth, uint32_t* punHeight) {
    // The comparison serves as the index: 1 for the right eye, 0 for anything else.
    const OvrRecti_t& viewport = m_eyeRenderDescs[eEye == vr::Eye_Right].distortedViewport;
    *punX = static_cast<uint32_t>(viewport.nX);
    *punY = static_cast<uint32_t>(viewport.nY);
    *punWidth = static_cast<uint32_t>(viewport.nWidth);
    *punHeight = static_cast<uint32_t>(viewport.nHeight);
}

// Gives the edges as signed tangents from the runtime's unsigned ones. Tangents of left 1.0, right
// 1.1, up 1.3 and down 1.2 come out as -1.0, 1.1, -1.2 and 1.3.
void COculusHmdLatest::GetProjectionRaw(vr::EVREye eEye, float* pflLeft, float* pflRight,
                                        float* pflTop, float* pflBottom) {
    // The system's top edge is the one at y = -1, the lower one in view.
    const OvrFovPort_t& fov = m_eyeRenderDescs[eEye == vr::Eye_Right].fov;
    *pflLeft = -fov.flLeftTan;
    *pflRight = fov.flRightTan;
    *pflTop = -fov.flDownTan;
    *pflBottom = fov.flUpTan;
}

// Red, green and blue get the input coordinates back unchanged, so a caller that applies this
// mapping warps nothing; lens distortion is left to the runtime.
vr::DistortionCoordinates_t COculusHmdLatest::ComputeDistortion(vr::EVREye, float flU, float flV) {
    return {{flU, flV}, {flU, flV}, {flU, flV}};
}

void COculusHmdLatest::CreateSwapTextureSet(uint32_t unPid, const vr::SwapTextureSetDesc_t* pDesc,
                                            vr::SwapTextureSet_t* pSet) {
    // A null description still clears the output, so the caller sees zero handles and not stale
    // ones.
    if (!pSet)
        return;
    *pSet = pDesc ? m_direct.CreateSwapTextureSet(unPid, *pDesc) : vr::SwapTextureSet_t{};
}

void COculusHmdLatest::DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture) {
    m_direct.DestroySwapTextureSet(ulTexture);
}

void COculusHmdLatest::DestroyAllSwapTextureSets(uint32_t unPid) {
    m_direct.DestroyAllSwapTextureSets(unPid);
}

void COculusHmdLatest::GetNextSwapTextureSetIndex(const vr::SharedTextureHandle_t (&rulTextures)[2],
                                                  uint32_t (&runIndices)[2]) {
    m_direct.GetNextSwapTextureSetIndex(rulTextures, runIndices);
}

void COculusHmdLatest::SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2]) {
    m_direct.SubmitLayer(eyes);
}

// The first call joins the update thread; on later ones the stop finds none and costs just a lock.
// The pose goes out after the frame has been handed over.
void COculusHmdLatest::Present(vr::SharedTextureHandle_t ulSyncTexture) {
    m_direct.Present(ulSyncTexture);
    // From the first frame on, poses follow the frames.
    StopUpdateThread();
    PublishPoses();
}
