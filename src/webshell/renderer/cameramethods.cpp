#include "tandril/internal/trackedcamerainternal.h"
#include "tandril/tandril_api.h"
#include "tandril/trackedcamera.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/images/png.h"
#include "vrcore/encoding.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using namespace vr;

// The settings page's camera test: a stream of the headset's camera, and a small picture of its
// newest frame.

namespace {

constexpr ECameraFrameType k_eTestFrameType = CameraFrameType_UndistortedFull;
constexpr uint32_t k_unMaximumTestWidth = 256;
constexpr uint32_t k_unBytesPerPixel = 4;

/// The stream that the test holds; one for the render process, 0 while none is held. Bodies run
/// on the page's thread only.
TrackedCameraHandle_t g_ulTestStream = k_ulInvalidTrackedCameraHandle;

/// The newest frame, shrunk by nearest sampling to at most 256 columns.
struct TestPicture_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    std::vector<uint32_t> pixels; ///< Four bytes each, in the frame's own order.
};

TestPicture_t Shrink(const std::vector<uint32_t>& frame, uint32_t unWidth, uint32_t unHeight) {
    if (unWidth <= k_unMaximumTestWidth)
        return {unWidth, unHeight, frame};
    const uint32_t unStep = unWidth / k_unMaximumTestWidth;
    const uint32_t unRows = std::max(1u, unHeight / unStep);
    TestPicture_t picture{k_unMaximumTestWidth, unRows, {}};
    picture.pixels.resize(size_t{k_unMaximumTestWidth} * unRows);
    for (uint32_t unRow = 0; unRow < unRows; ++unRow) {
        const size_t unSourceRow = size_t{unStep} * unRow * unWidth;
        for (uint32_t unColumn = 0; unColumn < k_unMaximumTestWidth; ++unColumn)
            picture.pixels[size_t{unRow} * k_unMaximumTestWidth + unColumn] =
                frame[unSourceRow + size_t{unColumn} * unWidth / k_unMaximumTestWidth];
    }
    return picture;
}

/// The picture of the newest frame as a PNG data URL; nothing on any failure.
std::optional<std::string> ReadTestPicture() {
    IVRTrackedCamera* pCamera = VRTrackedCamera();
    if (!pCamera || g_ulTestStream == k_ulInvalidTrackedCameraHandle)
        return std::nullopt;
    uint32_t unWidth = 0, unHeight = 0, unBufferSize = 0;
    if (pCamera->GetFrameSize(k_unTrackedDeviceIndex_Hmd, k_eTestFrameType, &unWidth, &unHeight,
                              &unBufferSize) != VRTrackedCameraError_None ||
        unWidth == 0 || unHeight == 0 ||
        uint64_t{unWidth} * unHeight * k_unBytesPerPixel > unBufferSize)
        return std::nullopt;
    std::vector<uint32_t> frame(unBufferSize / k_unBytesPerPixel);
    CameraFrameHeader_t header{};
    if (pCamera->CopyVideoStreamFrame(g_ulTestStream, k_eTestFrameType, frame.data(), unBufferSize,
                                      &header, sizeof(header)) != VRTrackedCameraError_None)
        return std::nullopt;
    const TestPicture_t picture = Shrink(frame, unWidth, unHeight);
    std::vector<uint8_t> png;
    if (!EncodePngRgba(png, int(picture.unWidth), int(picture.unHeight),
                       reinterpret_cast<const uint8_t*>(picture.pixels.data())))
        return std::nullopt;
    return "data:image/png;base64," + Base64Encode(png.data(), png.size());
}

void SetCameraCompatibilityMode(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IVRTrackedCameraInternal* pInternal = vr_internal::VRTrackedCameraInternal();
    const auto unMode = static_cast<uint32_t>(int32_t(js::ToNumber(call.ctx, call.arguments[0])));
    call.result = JSValueMakeBoolean(
        call.ctx,
        pInternal && pInternal->SetCameraCompatibilityMode(k_unTrackedDeviceIndex_Hmd, unMode) ==
                         VRTrackedCameraError_None);
}

void StartCameraTest(CWebShellRendererHandler&, JavascriptCall_t& call) {
    bool bStreaming = g_ulTestStream != k_ulInvalidTrackedCameraHandle;
    if (IVRTrackedCamera* pCamera = VRTrackedCamera(); !bStreaming && pCamera)
        bStreaming = pCamera->AcquireVideoStreamingService(
                         k_unTrackedDeviceIndex_Hmd, &g_ulTestStream) == VRTrackedCameraError_None;
    if (!bStreaming)
        g_ulTestStream = k_ulInvalidTrackedCameraHandle;
    call.result = JSValueMakeBoolean(call.ctx, bStreaming);
}

void StopCameraTest(CWebShellRendererHandler&, JavascriptCall_t&) {
    if (g_ulTestStream == k_ulInvalidTrackedCameraHandle)
        return;
    if (IVRTrackedCamera* pCamera = VRTrackedCamera())
        pCamera->ReleaseVideoStreamingService(g_ulTestStream);
    g_ulTestStream = k_ulInvalidTrackedCameraHandle;
}

void GetCameraTestFrame(CWebShellRendererHandler&, JavascriptCall_t& call) {
    if (const std::optional<std::string> sPicture = ReadTestPicture())
        call.result = js::MakeString(call.ctx, *sPicture);
    else
        call.sException = "failed to get camera test image";
}

} // namespace

void AddCameraBodies(MethodBodies_t& bodies) {
    bodies.emplace("VRTrackedCameraInternal.SetCameraCompatibilityMode",
                   &SetCameraCompatibilityMode);
    bodies.emplace("VRTrackedCameraInternal.StartCameraTest", &StartCameraTest);
    bodies.emplace("VRTrackedCameraInternal.StopCameraTest", &StopCameraTest);
    bodies.emplace("VRTrackedCameraInternal.GetCameraTestFrame", &GetCameraTestFrame);
}
