/*
 * Wraps the common UUID functions for OpenXR callers: a false return becomes
 * XR_ERROR_RUNTIME_FAILURE, and the caller's UUID is written only on success.
 */
#pragma once

#include "outside/openxr.h"
#include "vrcore/uuid.h"

#include <bit>

// The common UUID functions, with OpenXR's types. A failure is logged.

inline XrResult CreateUuidXr(XrUuidEXT& uuid) {
    Uuid_t bytes;
    if (!GenerateUuid(bytes))
        return XR_ERROR_RUNTIME_FAILURE;
    // The cast compiles only while both types have the same size.
    uuid = std::bit_cast<XrUuidEXT>(bytes);
    return XR_SUCCESS;
}

inline XrResult UuidFromStringXr(std::string_view svText, XrUuidEXT& uuid) {
    Uuid_t bytes;
    if (!UuidFromString(svText, bytes))
        return XR_ERROR_RUNTIME_FAILURE;
    uuid = std::bit_cast<XrUuidEXT>(bytes);
    return XR_SUCCESS;
}

inline std::string UuidToStringXr(const XrUuidEXT& uuid) {
    return UuidToString(std::bit_cast<Uuid_t>(uuid));
}
