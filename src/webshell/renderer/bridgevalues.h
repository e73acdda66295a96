#pragma once

#include "tandril/geometry.h"
#include "tandril/tracking.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The shapes in which the runtime's values cross to pages: vectors {x, y, z}, quaternions
// {w, x, y, z}, and transforms {translation, rotation, scale} for a 3x4 matrix. Every number is a
// JavaScript double; floats are widened, and narrowed on the way back.

JSObjectRef V8ValueFromVector3(JSContextRef ctx, const vr::HmdVector3_t& vector);
JSObjectRef V8ValueFromQuaternion(JSContextRef ctx, const vr::HmdQuaternion_t& rotation);
JSObjectRef V8ValueFromTRS(JSContextRef ctx, const vr::HmdVector3_t& translation,
                           const vr::HmdQuaternion_t& rotation, const vr::HmdVector3_t& scale);
/// Scale is the length of each of the first three columns; a column of no length gives members
/// that are not finite.
JSObjectRef V8ValueFromMatrix34(JSContextRef ctx, const vr::HmdMatrix34_t& matrix);
JSObjectRef V8ValueFromTrackedDevicePose(JSContextRef ctx, const vr::TrackedDevicePose_t& pose);

/// Empty when the value is not an object with every member a number.
std::optional<vr::HmdVector2_t> Vector2FromV8Value(JSContextRef ctx, JSValueRef value);
std::optional<vr::HmdVector3_t> Vector3FromV8Value(JSContextRef ctx, JSValueRef value);
std::optional<vr::HmdQuaternion_t> QuaternionFromV8Value(JSContextRef ctx, JSValueRef value);
/// Rotation times scale, with the translation as last column. The rotation is not normalised.
std::optional<vr::HmdMatrix34_t> Matrix34FromTransformTRS(JSContextRef ctx, JSValueRef value);

/// A PNG file as the "data:image/png;base64," URL that an image element shows.
std::string ImageDataUrlFromPng(const std::vector<uint8_t>& png);
