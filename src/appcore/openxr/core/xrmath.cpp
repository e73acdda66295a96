/*
 * Converts between OpenXR's poses, fields of view and rectangles and the runtime's own matrix,
 * quaternion and bounds types, and does arithmetic on poses. Where poses are combined, they are
 * unpacked into quaternions and vectors and packed again by MakePose. XrPoseInverse and
 * HmdMatrix34ToXrPose normalize the orientation, while XrPoseMultiply and XrPoseRotate use it as
 * it comes.
 */
#include "appcore/openxr/core/xrmath.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"
#include "vrcommon/math/quaternion.h"

using namespace vr;

namespace {

HmdQuaternion_t GetOrientation(const XrPosef& pose) {
    const XrQuaternionf& q = pose.orientation;
    return {.w = q.w, .x = q.x, .y = q.y, .z = q.z};
}

// XrQuaternionf is filled in the order x, y, z, w, whereas HmdQuaternion_t starts with w.
XrPosef MakePose(const HmdQuaternion_t& q, const HmdVector3_t& position) {
    return {{float(q.x), float(q.y), float(q.z), float(q.w)}, ToXrVector(position)};
}

} // namespace

HmdMatrix34_t XrPoseToHmdMatrix34(const XrPosef& pose) {
    return Quaternion_ToMatrix34(GetOrientation(pose), ToHmdVector(pose.position));
}

XrPosef HmdMatrix34ToXrPose(const HmdMatrix34_t& matrix) {
    return MakePose(Quaternion_Normalize(Quaternion_FromMatrix34(matrix)),
                    Matrix34_GetTranslation(matrix));
}

// Applies b first and then a. If a turns by 180 degrees about y and sits at (1, 0, 0), and b sits
// at (0, 0, -1), the result sits at (1, 0, 1).
XrPosef XrPoseMultiply(const XrPosef& a, const XrPosef& b) {
    return MakePose(GetOrientation(a) * GetOrientation(b),
                    ToHmdVector(a.position) + ToHmdVector(XrPoseRotate(a, b.position)));
}

XrPosef XrPoseInverse(const XrPosef& pose) {
    const HmdQuaternion_t inverse =
        Quaternion_Conjugate(Quaternion_Normalize(GetOrientation(pose)));
    return MakePose(inverse, QuaternionRotateVector(inverse, ToHmdVector(pose.position) * -1.0f));
}

XrVector3f XrPoseRotate(const XrPosef& pose, const XrVector3f& vector) {
    return ToXrVector(QuaternionRotateVector(GetOrientation(pose), ToHmdVector(vector)));
}

void ScalePosePosition(XrPosef& pose, float flScale) {
    pose.position = ToXrVector(ToHmdVector(pose.position) * flScale);
}

bool IsNormalizedQuaternion(const XrPosef& pose) {
    const float flLength = float(Quaternion_Length(GetOrientation(pose)));
    // Allows 1 percent either way. An all-zero quaternion has length 0 and fails, and so does a
    // length that is NaN.
    return flLength >= 0.99f && flLength <= 1.01f;
}

bool IsZeroVector3(const XrVector3f& vector) {
    return vector.x == 0 && vector.y == 0 && vector.z == 0;
}

// Down comes before up here, unlike in XrFovf, and XrFovToProjection unpacks in this order.
std::array<float, 4> XrFovToTangents(const XrFovf& fov) {
    return {std::tan(fov.angleLeft), std::tan(fov.angleRight), std::tan(fov.angleDown),
            std::tan(fov.angleUp)};
}

vr::HmdMatrix44_t XrFovToProjection(const XrFovf& fov, float flNear, float flFar) {
    const auto [flLeft, flRight, flDown, flUp] = XrFovToTangents(fov);
    return BuildProjectionMatrix(flLeft, flRight, flDown, flUp, flNear, flFar);
}

bool IsRectInsideTexture(const XrRect2Di& rect, uint32_t unWidth, uint32_t unHeight) {
    // The 64-bit sum cannot overflow for 32-bit inputs. With a size of 100, offset 60 and extent
    // 40 just fit, while offset 61 does not; an extent of 0 is refused.
    const auto fits = [](int64_t nOffset, int64_t nExtent, int64_t nSize) {
        return nOffset >= 0 && nExtent > 0 && nOffset + nExtent <= nSize;
    };
    return fits(rect.offset.x, rect.extent.width, unWidth) &&
           fits(rect.offset.y, rect.extent.height, unHeight);
}

vr::VRTextureBounds_t RectToTextureBounds(const XrRect2Di& rect, uint32_t unWidth,
                                          uint32_t unHeight) {
    const auto [nX, nY] = rect.offset;
    const float flWidth = unWidth, flHeight = unHeight;
    return {nX / flWidth, nY / flHeight, (nX + rect.extent.width) / flWidth,
            (nY + rect.extent.height) / flHeight};
}
