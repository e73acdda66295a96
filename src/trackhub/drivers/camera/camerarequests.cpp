/*
 * Turns each camera message from a client into a call on the camera's host or its driver
 * component, and the result into the response. One handler template finds the host by device
 * index, picks the Answer overload by the request's type and stores what it returns as `success`.
 * Starting, stopping, pausing and resuming the stream also queue an event when they succeed. The
 * host is made by the first request that finds a camera, and the connections share it. The mutex
 * covers only that lookup, not the call on the camera that follows.
 */
#include "trackhub/drivers/camera/camerarequests.h"

#include "generated_proto/vr_camera_messages.pb.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcore/ipc/connectionthread.h"

using namespace vr;

namespace {

// Each gives the response's `success`, and fills in the rest only when that is true.

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_GetFormatDimensions& request,
            auto& response) {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    if (!host.GetCamera().GetFormatDimensions(request.video_stream_format(), &unWidth, &unHeight))
        return false;
    response.set_width(unWidth);
    response.set_height(unHeight);
    return true;
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_SetVideoStreamFormat& request,
            auto&) {
    return host.GetCamera().SetVideoStreamFormat(request.video_stream_format());
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_GetVideoStreamFormat&,
            auto& response) {
    response.set_video_stream_format(host.GetCamera().GetVideoStreamFormat());
    return true;
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_Enable& request, auto& response) {
    // Begins as a present value of zeros, so a disable request passes the check below and answers
    // with a buffer count and size of 0. Only a failed Enable turns it into nullopt.
    std::optional<CameraBuffering_t> buffering = CameraBuffering_t{};
    if (request.enable())
        buffering = host.Enable();
    else
        host.Disable();
    if (!buffering)
        return false;
    response.set_video_stream_format(host.GetCamera().GetVideoStreamFormat());
    response.set_frame_buffer_count(buffering->unCount);
    response.set_frame_buffer_size(buffering->unSize);
    return true;
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_StartVideoStream&, auto&) {
    return host.GetCamera().StartVideoStream();
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_StopVideoStream&, auto&) {
    // The answer is true whatever the driver does here, so the stop event is queued for every
    // request that finds a host, even if no stream was running.
    host.GetCamera().StopVideoStream();
    return true;
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_PauseVideoStream&, auto&) {
    return host.GetCamera().PauseVideoStream();
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_ResumeVideoStream&, auto&) {
    return host.GetCamera().ResumeVideoStream();
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_SetAutoExposure& request, auto&) {
    return host.GetCamera().SetAutoExposure(request.enable());
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_SetCompatibilityMode& request,
            auto&) {
    return host.GetCamera().SetCompatibilityMode(request.mode());
}

/// The response has as many points as the request, even after a failure.
bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_GetDistortion& request,
            auto& response) {
    // Once a point fails, the && below keeps the driver from being asked about the rest, and they
    // get zeros. With three points and a failure at the second, the response holds the first
    // result, then (0, 0) twice, and `success` is false. Points sent before the failure keep their
    // values.
    bool bSuccess = true;
    for (const auto& input : request.coords()) {
        float flU = 0;
        float flV = 0;
        bSuccess = bSuccess && host.GetCamera().GetDistortion(request.camera_index(), input.u(),
                                                              input.v(), &flU, &flV);
        auto& output = *response.add_coords();
        output.set_u(bSuccess ? flU : 0);
        output.set_v(bSuccess ? flV : 0);
    }
    return bSuccess;
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_GetProjection& request,
            auto& response) {
    HmdMatrix44_t projection{};
    if (!host.GetCamera().GetProjection(request.camera_index(),
                                        ECameraFrameType(request.frame_type()), request.z_near(),
                                        request.z_far(), &projection))
        return false;
    // Flattens the matrix row by row, so the client gets 16 numbers with the four of row 0 first.
    for (const auto& row : projection.m)
        response.mutable_matrix()->Add(std::begin(row), std::end(row));
    return true;
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_GetFrameBounds& request,
            auto& response) {
    uint32_t unLeft = 0;
    uint32_t unTop = 0;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    if (!host.GetCamera().GetFrameBounds(ECameraFrameType(request.frame_type()), &unLeft, &unTop,
                                         &unWidth, &unHeight))
        return false;
    response.set_left(unLeft);
    response.set_top(unTop);
    response.set_width(unWidth);
    response.set_height(unHeight);
    return true;
}

bool Answer(CTrackHubCameraHost& host, const CVRMsg_TrackedCamera_GetIntrinsics& request,
            auto& response) {
    HmdVector2_t vFocalLength{};
    HmdVector2_t vCenter{};
    int32_t nModel = 0;
    // The driver gets a bare pointer without a length, so the array must have room for the full
    // count. All the coefficients are sent, and those that the driver doesn't write stay 0.
    std::array<double, k_unCameraDistortionCoefficientCount> coefficients{};
    if (!host.GetCamera().GetIntrinsics(request.camera_index(),
                                        ECameraFrameType(request.frame_type()), &vFocalLength,
                                        &vCenter, &nModel, coefficients.data()))
        return false;
    response.set_focal_length_x(vFocalLength.v[0]);
    response.set_focal_length_y(vFocalLength.v[1]);
    response.set_center_x(vCenter.v[0]);
    response.set_center_y(vCenter.v[1]);
    response.set_distortion_function(nModel);
    response.mutable_coefficients()->Add(coefficients.begin(), coefficients.end());
    return true;
}

/// Calls `onSuccess` with the device index, before the response goes out.
template <VRMsgType... eTypes>
void Serve(CConnectionThread& connection, CCameraRequests& cameras,
           std::function<void(TrackedDeviceIndex_t)> onSuccess = {}) {
    // The connection keeps this handler after Serve has returned. That is why `onSuccess` is
    // captured by copy, while `cameras` is a reference and must outlive the connection's use of
    // it.
    const auto handler = [&cameras, onSuccess](auto&, const auto& request, auto& response) {
        CTrackHubCameraHost* pHost = cameras.GetCameraHost(request.device_index());
        // For a null host the && stops before Answer, so a request for a device without a camera
        // gets `success` false and no other field.
        response.set_success(pHost && Answer(*pHost, request, response));
        if (response.success() && onSuccess)
            onSuccess(request.device_index());
        // True even when the camera refused, as the client learns of that from `success`.
        return true;
    };
    (connection.RegisterHandler<eTypes>(handler), ...);
}

} // namespace

// Ten request types need nothing beyond their answer and share one Serve call. The four that
// change the stream's state each get their own, because each has a different event to announce.
void CCameraRequests::RegisterHandlers(CConnectionThread& connection) {
    Serve<VRMsg_TrackedCamera_GetFormatDimensions, VRMsg_TrackedCamera_SetVideoStreamFormat,
          VRMsg_TrackedCamera_GetVideoStreamFormat, VRMsg_TrackedCamera_Enable,
          VRMsg_TrackedCamera_SetAutoExposure, VRMsg_TrackedCamera_SetCompatibilityMode,
          VRMsg_TrackedCamera_GetDistortion, VRMsg_TrackedCamera_GetProjection,
          VRMsg_TrackedCamera_GetFrameBounds, VRMsg_TrackedCamera_GetIntrinsics>(connection, *this);

    // The outer lambda picks the event and the inner one is what Serve stores. The inner one
    // copies `eType`, since the outer call is long over when a request arrives.
    const auto Announce = [this](EVREventType eType) {
        return [this, eType](TrackedDeviceIndex_t unDevice) {
            m_server.QueueSimpleEvent(eType, unDevice);
        };
    };
    Serve<VRMsg_TrackedCamera_StartVideoStream>(connection, *this,
                                                Announce(VREvent_TrackedCamera_StartVideoStream));
    Serve<VRMsg_TrackedCamera_StopVideoStream>(connection, *this,
                                               Announce(VREvent_TrackedCamera_StopVideoStream));
    Serve<VRMsg_TrackedCamera_PauseVideoStream>(connection, *this,
                                                Announce(VREvent_TrackedCamera_PauseVideoStream));
    Serve<VRMsg_TrackedCamera_ResumeVideoStream>(connection, *this,
                                                 Announce(VREvent_TrackedCamera_ResumeVideoStream));

    // Registered without Serve, as the answer is `active` itself and no `success` is set. For a
    // device without a camera the response says inactive, not paused and 0 seconds.
    connection.RegisterHandler<VRMsg_TrackedCamera_IsVideoStreamActive>(
        [this](auto&, const auto& request, auto& response) {
            CTrackHubCameraHost* pHost = GetCameraHost(request.device_index());
            bool bPaused = false;
            float flElapsedSeconds = 0;
            // This call fills in both locals, so it must come before the two setters that read
            // them.
            response.set_active(
                pHost && pHost->GetCamera().IsVideoStreamActive(&bPaused, &flElapsedSeconds));
            response.set_paused(bPaused);
            response.set_elapsed_time(flElapsedSeconds);
            return true;
        });
}

// Reads m_host without the mutex, which holds only because no connection is left that could be
// making a host at the same time. If no request ever made one, there is nothing to detach.
void CCameraRequests::Detach() {
    if (m_host)
        m_host->Detach();
}

// Only the headset's index passes the first test, so a single optional is enough. A null result
// isn't remembered: the next request looks again and can find a camera that has appeared since.
// Once made, the host is returned without asking for the component or the property again.
CTrackHubCameraHost* CCameraRequests::GetCameraHost(TrackedDeviceIndex_t unDevice) {
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        return nullptr;

    // Two connections may both be the first to ask. Without the lock, the second emplace would
    // destroy the host that the first caller had just been given.
    const std::scoped_lock lock(m_mutex);
    if (m_host)
        return &*m_host;
    IVRCameraComponent* pCamera = m_server.GetDriverManager().GetCameraComponent(unDevice);
    const bool bHasCamera = m_properties.Get<bool>(
        m_properties.TrackedDeviceToPropertyContainer(unDevice), Prop_HasCamera_Bool);
    return pCamera && bHasCamera ? &m_host.emplace(unDevice, *pCamera) : nullptr;
}
