#include "webshell/renderer/bridgevalues.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcore/encoding.h"
#include "webshell/renderer/jsvalue.h"

#include <array>
#include <cmath>

using namespace vr;

namespace {

void SetNumber(JSContextRef ctx, JSObjectRef object, const char* pchName, double flValue) {
    js::SetProperty(ctx, object, pchName, JSValueMakeNumber(ctx, flValue));
}

float ColumnLength(const HmdMatrix34_t& matrix, int nColumn) {
    return std::sqrt(matrix.m[0][nColumn] * matrix.m[0][nColumn] +
                     matrix.m[1][nColumn] * matrix.m[1][nColumn] +
                     matrix.m[2][nColumn] * matrix.m[2][nColumn]);
}

/// The named number members of an object; empty when it is none or one is missing.
template <size_t N>
std::optional<std::array<double, N>> ReadMembers(JSContextRef ctx, JSValueRef value,
                                                 const std::array<const char*, N>& names) {
    JSObjectRef object = js::AsObject(ctx, value);
    if (!object)
        return std::nullopt;
    std::array<double, N> members{};
    for (size_t unIndex = 0; unIndex < N; ++unIndex) {
        const auto member = js::GetNumber(ctx, object, names[unIndex]);
        if (!member)
            return std::nullopt;
        members[unIndex] = *member;
    }
    return members;
}

} // namespace

JSObjectRef V8ValueFromVector3(JSContextRef ctx, const HmdVector3_t& vector) {
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    SetNumber(ctx, object, "x", vector.v[0]);
    SetNumber(ctx, object, "y", vector.v[1]);
    SetNumber(ctx, object, "z", vector.v[2]);
    return object;
}

JSObjectRef V8ValueFromQuaternion(JSContextRef ctx, const HmdQuaternion_t& rotation) {
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    SetNumber(ctx, object, "w", rotation.w);
    SetNumber(ctx, object, "x", rotation.x);
    SetNumber(ctx, object, "y", rotation.y);
    SetNumber(ctx, object, "z", rotation.z);
    return object;
}

JSObjectRef V8ValueFromTRS(JSContextRef ctx, const HmdVector3_t& translation,
                           const HmdQuaternion_t& rotation, const HmdVector3_t& scale) {
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    js::SetProperty(ctx, object, "translation", V8ValueFromVector3(ctx, translation));
    js::SetProperty(ctx, object, "rotation", V8ValueFromQuaternion(ctx, rotation));
    js::SetProperty(ctx, object, "scale", V8ValueFromVector3(ctx, scale));
    return object;
}

JSObjectRef V8ValueFromMatrix34(JSContextRef ctx, const HmdMatrix34_t& matrix) {
    const HmdVector3_t scale{
        {ColumnLength(matrix, 0), ColumnLength(matrix, 1), ColumnLength(matrix, 2)}};
    HmdMatrix34_t rotation = matrix;
    for (int nRow = 0; nRow < 3; ++nRow) {
        for (int nColumn = 0; nColumn < 3; ++nColumn)
            rotation.m[nRow][nColumn] /= scale.v[nColumn];
    }
    const HmdVector3_t translation{{matrix.m[0][3], matrix.m[1][3], matrix.m[2][3]}};
    return V8ValueFromTRS(ctx, translation, Quaternion_FromMatrix34(rotation), scale);
}

JSObjectRef V8ValueFromTrackedDevicePose(JSContextRef ctx, const TrackedDevicePose_t& pose) {
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    js::SetProperty(ctx, object, "xfDeviceToAbsoluteTracking",
                    V8ValueFromMatrix34(ctx, pose.xfDeviceToAbsoluteTracking));
    js::SetProperty(ctx, object, "vVelocity", V8ValueFromVector3(ctx, pose.vVelocity));
    SetNumber(ctx, object, "eTrackingResult", static_cast<int32_t>(pose.eTrackingResult));
    js::SetProperty(ctx, object, "bPoseIsValid", JSValueMakeBoolean(ctx, pose.bPoseIsValid));
    return object;
}

std::optional<HmdVector2_t> Vector2FromV8Value(JSContextRef ctx, JSValueRef value) {
    const auto members = ReadMembers<2>(ctx, value, {"x", "y"});
    if (!members)
        return std::nullopt;
    return HmdVector2_t{{static_cast<float>((*members)[0]), static_cast<float>((*members)[1])}};
}

std::optional<HmdVector3_t> Vector3FromV8Value(JSContextRef ctx, JSValueRef value) {
    const auto members = ReadMembers<3>(ctx, value, {"x", "y", "z"});
    if (!members)
        return std::nullopt;
    const auto& [x, y, z] = *members;
    return HmdVector3_t{{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}};
}

std::optional<HmdQuaternion_t> QuaternionFromV8Value(JSContextRef ctx, JSValueRef value) {
    const auto members = ReadMembers<4>(ctx, value, {"w", "x", "y", "z"});
    if (!members)
        return std::nullopt;
    const auto& [w, x, y, z] = *members;
    return HmdQuaternion_t{w, x, y, z};
}

std::optional<HmdMatrix34_t> Matrix34FromTransformTRS(JSContextRef ctx, JSValueRef value) {
    JSObjectRef object = js::AsObject(ctx, value);
    if (!object)
        return std::nullopt;
    const auto rotation = QuaternionFromV8Value(ctx, js::GetProperty(ctx, object, "rotation"));
    if (!rotation)
        return std::nullopt;
    const auto scale = Vector3FromV8Value(ctx, js::GetProperty(ctx, object, "scale"));
    if (!scale)
        return std::nullopt;
    const auto translation = Vector3FromV8Value(ctx, js::GetProperty(ctx, object, "translation"));
    if (!translation)
        return std::nullopt;

    const auto [w, x, y, z] = *rotation;
    const double rotationRows[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
        {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
        {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)},
    };
    HmdMatrix34_t rotationMatrix{};
    HmdMatrix34_t scaleMatrix{};
    for (int nRow = 0; nRow < 3; ++nRow) {
        for (int nColumn = 0; nColumn < 3; ++nColumn)
            rotationMatrix.m[nRow][nColumn] = static_cast<float>(rotationRows[nRow][nColumn]);
        scaleMatrix.m[nRow][nRow] = scale->v[nRow];
    }
    HmdMatrix34_t matrix = Matrix34_Multiply(rotationMatrix, scaleMatrix);
    for (int nRow = 0; nRow < 3; ++nRow)
        matrix.m[nRow][3] = translation->v[nRow];
    return matrix;
}

std::string ImageDataUrlFromPng(const std::vector<uint8_t>& png) {
    return "data:image/png;base64," + Base64Encode(png.data(), png.size());
}
