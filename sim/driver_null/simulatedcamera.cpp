/*
 * Answers for one mono camera: the lens geometry is worked out here from a focal length and a
 * table of frame bounds, while the streaming calls are handed to m_stream. FindFrameBounds is the
 * gate that the geometry methods share, and a null from it becomes their false result.
 * WriteProperties has to run before SetVideoStreamFormat or the camera_firmware command, because
 * it stores the property container that they write to. The debug commands change the scene, the
 * reported firmware versions and the claimed size.
 */
#include "driver_null/simulatedcamera.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"

#include <algorithm>
#include <cmath>

using namespace vr;

namespace {

constexpr float k_flFocalLength = 320; ///< In pixels.
// There is no rotation, so the camera looks along the head's own -Z axis, from 8 cm in front of
// its origin.
constexpr HmdMatrix34_t k_headFromCamera = Matrix34_FromTranslation({{0, 0, -0.08f}});

/// A ray at an angle from the axis lands that angle times the focal length from the centre.
constexpr int32_t k_nEquidistantModel = 1;

struct FrameBounds_t {
    uint32_t unLeft, unTop, unWidth, unHeight;
};

/// By ECameraFrameType. The undistorted image is the wider, and is cropped to the camera's size.
constexpr FrameBounds_t k_frameBounds[CameraFrameType_Count] = {
    {0, 0, CameraScene_t::k_unWidth, CameraScene_t::k_unHeight},
    {80, 60, CameraScene_t::k_unWidth, CameraScene_t::k_unHeight},
    {0, 0, 800, 600},
};

// Null for a camera other than 0 and for a frame type past the end of the table, so the index is
// checked before it is used. The result points into the constant table, and nobody has to free it.
const FrameBounds_t* FindFrameBounds(uint32_t unCamera, ECameraFrameType eFrameType) {
    return unCamera == 0 && eFrameType < CameraFrameType_Count ? &k_frameBounds[eFrameType]
                                                               : nullptr;
}

// T is deduced from the pointer alone, so the value may be a braced list or another type that
// converts to T. A null output is skipped, which lets a caller ask for only some of the results.
template <typename T>
void Give(T* pOutput, const std::type_identity_t<T>& value) {
    if (pOutput)
        *pOutput = value;
}

} // namespace

CSimulatedCamera::CSimulatedCamera(const DriverServices_t& services, ECameraStreamFormat eFormat)
    : m_properties(services.properties), m_stream(services, eFormat) {}

void CSimulatedCamera::WriteProperties(PropertyContainerHandle_t ulHeadset) {
    m_ulHeadset = ulHeadset;
    m_properties.Set<int32_t>(ulHeadset, Prop_NumCameras_Int32, 1);
    m_properties.Set<int32_t>(ulHeadset, Prop_CameraFrameLayout_Int32, CameraFrameLayout_Mono);
    m_properties.Set<int32_t>(ulHeadset, Prop_CameraStreamFormat_Int32, m_stream.GetFormat());
    m_properties.Set(ulHeadset, Prop_CameraToHeadTransform_Matrix34, k_headFromCamera);
    m_properties.Set(ulHeadset, Prop_CameraToHeadTransforms_Matrix34_Array, k_headFromCamera);
    m_properties.Set(ulHeadset, Prop_CameraDistortionFunction_Int32_Array, k_nEquidistantModel);
    m_properties.Set(ulHeadset, Prop_FPGAVersion_Uint64, k_ulRoomViewMinFPGAVersion);
    m_properties.Set(ulHeadset, Prop_FirmwareVersion_Uint64, k_ulRoomViewMinHeadsetFirmware);
    m_properties.Set(ulHeadset, Prop_CameraFirmwareVersion_Uint64, k_ulRoomViewMinCameraFirmware);
}

// The handlers capture this, so the camera must outlive the commands.
void CSimulatedCamera::AddCommands(CDebugCommands& commands) {
    commands.Add("camera", "RED GREEN BLUE | quarters", [this](CArguments& arguments) {
        CameraScene_t scene;
        // With "quarters" the scene keeps its default colours. Otherwise three numbers from 0 to
        // 255 make one colour for all the quarters: "camera 255 0 0" fills each with 255, 0, 0.
        if (!arguments.TakeIf("quarters")) {
            CameraScene_t::Color_t color;
            for (uint8_t& unChannel : color)
                unChannel = static_cast<uint8_t>(arguments.TakeNumber(0, 255));
            scene.quarters.fill(color);
        }
        arguments.ExpectEnd();
        m_stream.SetScene(scene);
        return "";
    });
    commands.Add("camera_firmware", "fpga|headset|camera VERSION", [this](CArguments& arguments) {
        constexpr std::pair<const char*, ETrackedDeviceProperty> k_parts[] = {
            {"fpga", Prop_FPGAVersion_Uint64},
            {"headset", Prop_FirmwareVersion_Uint64},
            {"camera", Prop_CameraFirmwareVersion_Uint64},
        };
        const std::string sPart = arguments.TakeWord();
        const auto part = std::ranges::find(
            k_parts, sPart, [](const auto& entry) { return std::string_view(entry.first); });
        // The limit of 1e15 lies below 2^53, about 9.007e15, so a double holds every whole number
        // of the range exactly.
        const auto ulVersion = static_cast<uint64_t>(arguments.TakeNumber(0, 1e15));
        arguments.ExpectEnd();
        if (part == std::end(k_parts))
            return std::string("no such firmware: ") + sPart;
        m_properties.Set(m_ulHeadset, part->second, ulVersion);
        // A lambda without a declared return type needs the same type from each return, so the
        // empty answer is a std::string like the error above.
        return std::string();
    });
    commands.Add("camera_claimed_size", "BYTES | true", [this](CArguments& arguments) {
        // Stays empty for "true", which is how the stream is told to drop a claimed number of
        // bytes.
        std::optional<uint32_t> unClaimed;
        if (!arguments.TakeIf("true"))
            unClaimed = static_cast<uint32_t>(arguments.TakeNumber(0, INT32_MAX));
        arguments.ExpectEnd();
        m_stream.SetClaimedSize(unClaimed);
        return "";
    });
}

// The size is that of the distorted image and does not depend on the format. For a format that
// cannot be encoded the outputs stay untouched.
bool CSimulatedCamera::GetFormatDimensions(uint32_t unFormat, uint32_t* punWidth,
                                           uint32_t* punHeight) {
    return CameraScene_t::CanEncode(unFormat) &&
           GetFrameBounds(CameraFrameType_Distorted, nullptr, nullptr, punWidth, punHeight);
}

bool CSimulatedCamera::GetFrameBufferingNeeds(int32_t* pnCount, uint32_t* punBufferSize) {
    Give(pnCount, CCameraStream::k_nBufferCount);
    Give(punBufferSize, CCameraStream::k_unBufferSize);
    return true;
}

bool CSimulatedCamera::SetFrameBuffering(int32_t nCount, void** ppBuffers, uint32_t unBufferSize) {
    // The negative count is refused before the cast to size_t, which would turn -1 into a huge
    // number. A count of 0 passes even with a null array and any size.
    if (nCount < 0 || (nCount > 0 && (!ppBuffers || unBufferSize < CCameraStream::k_unBufferSize)))
        return false;
    m_stream.SetBuffers({ppBuffers, static_cast<size_t>(nCount)});
    return true;
}

bool CSimulatedCamera::SetVideoStreamFormat(uint32_t unFormat) {
    // CanEncode comes first, so the cast only sees a format that the scene can encode. The
    // property is written after the stream has accepted the format, so a refusal leaves it as it
    // was.
    if (!CameraScene_t::CanEncode(unFormat) ||
        !m_stream.SetFormat(static_cast<ECameraStreamFormat>(unFormat)))
        return false;
    m_properties.Set<int32_t>(m_ulHeadset, Prop_CameraStreamFormat_Int32, unFormat);
    return true;
}

bool CSimulatedCamera::StartVideoStream() {
    m_stream.Start();
    return true;
}

bool CSimulatedCamera::IsVideoStreamActive(bool* pbPaused, float* pflElapsedSeconds) {
    float flElapsed = 0;
    const CCameraStream::EState eState = m_stream.GetState(flElapsed);
    Give(pbPaused, eState == CCameraStream::EState::Paused);
    Give(pflElapsedSeconds, flElapsed);
    // A paused stream still counts as active; only a stopped one gives false.
    return eState != CCameraStream::EState::Stopped;
}

void CSimulatedCamera::ReturnVideoStreamFrame(CameraFrameRecord_t* pFrame) {
    m_stream.ReturnFrame(pFrame);
}

bool CSimulatedCamera::SetVideoSinkCallback(ICameraVideoSinkCallback* pSink) {
    m_stream.SetSink(pSink);
    return true;
}

// Takes a point of the full undistorted image, as fractions of its size, to the matching point of
// the distorted one. For U = 1 and V = 0.5, x is 400 and y is 0, the tangent is 400 / 320 = 1.25,
// its angle is about 0.896, and the point lands about 286.7 pixels right of the centre instead of
// 400.
bool CSimulatedCamera::GetDistortion(uint32_t unCamera, float flU, float flV, float* pflOutputU,
                                     float* pflOutputV) {
    const FrameBounds_t* pFull = FindFrameBounds(unCamera, CameraFrameType_UndistortedFull);
    if (!pFull)
        return false;
    const float x = (flU - 0.5f) * pFull->unWidth;
    const float y = (flV - 0.5f) * pFull->unHeight;
    const float flTangent = std::hypot(x, y) / k_flFocalLength;
    // At the centre the tangent is 0 and the division would be 0 / 0, so the scale takes its limit
    // there, 1.
    const float flScale = flTangent > 0 ? std::atan(flTangent) / flTangent : 1;
    Give(pflOutputU, 0.5f + x * flScale / CameraScene_t::k_unWidth);
    Give(pflOutputV, 0.5f + y * flScale / CameraScene_t::k_unHeight);
    return true;
}

bool CSimulatedCamera::GetProjection(uint32_t unCamera, ECameraFrameType eFrameType, float flNear,
                                     float flFar, HmdMatrix44_t* pProjection) {
    const FrameBounds_t* pBounds = FindFrameBounds(unCamera, eFrameType);
    // A projection matrix keeps straight lines straight, which the fish-eye image does not, so the
    // distorted type has none. The negated comparison also refuses a near or far distance that is
    // NaN.
    if (!pBounds || eFrameType == CameraFrameType_Distorted || !(flNear < flFar))
        return false;
    // Half the image over the focal length is the tangent of the half angle of view. The full
    // image gives 800 / 640 = 1.25 to the side and 600 / 640 = 0.9375 upwards.
    const float flRight = pBounds->unWidth / (2 * k_flFocalLength);
    const float flUp = pBounds->unHeight / (2 * k_flFocalLength);
    Give(pProjection, BuildProjectionMatrix(-flRight, flRight, -flUp, flUp, flNear, flFar));
    return true;
}

bool CSimulatedCamera::GetFrameBounds(ECameraFrameType eFrameType, uint32_t* punLeft,
                                      uint32_t* punTop, uint32_t* punWidth, uint32_t* punHeight) {
    const FrameBounds_t* pBounds = FindFrameBounds(0, eFrameType);
    if (!pBounds)
        return false;
    Give(punLeft, pBounds->unLeft);
    Give(punTop, pBounds->unTop);
    Give(punWidth, pBounds->unWidth);
    Give(punHeight, pBounds->unHeight);
    return true;
}

bool CSimulatedCamera::GetIntrinsics(uint32_t unCamera, ECameraFrameType eFrameType,
                                     HmdVector2_t* pvFocalLength, HmdVector2_t* pvCenter,
                                     int32_t* pnDistortionModel, double* pflCoefficients) {
    const FrameBounds_t* pBounds = FindFrameBounds(unCamera, eFrameType);
    if (!pBounds)
        return false;
    Give(pvFocalLength, {{k_flFocalLength, k_flFocalLength}});
    // The centre is counted from the frame's own corner, not from that of the full image, which
    // itself has it at 400, 300.
    Give(pvCenter, {{pBounds->unWidth / 2.0f, pBounds->unHeight / 2.0f}});
    Give(pnDistortionModel, k_nEquidistantModel);
    // GetDistortion uses the bare angle with no higher terms, so the coefficients are zero. The
    // caller's array needs room for k_unCameraDistortionCoefficientCount doubles.
    if (pflCoefficients)
        std::fill_n(pflCoefficients, k_unCameraDistortionCoefficientCount, 0.0);
    return true;
}
