/*
 * Converts between path texts and XrPath values by way of the server's path handles. StringToPath
 * checks the form of the text itself, before it asks for a handle, while PathToString grows its
 * buffer until the text fits. Both need a system, and the two entry points add the handle and
 * argument checks around them.
 */
#include "tandril/paths.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/instance.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/paths/pathtext.h"

using namespace vr;

namespace {

// The added slash lets one search cover both the middle and the end of a path. "/user/.." becomes
// "/user/../" and is caught by "/../"; "/user/" becomes "/user//" and is caught by "//", as is a
// lone "/". The length must leave room for a terminator.
bool IsWellFormed(std::string_view svPath) {
    const std::string sClosed = std::string(svPath) + "/";
    return svPath.starts_with('/') && svPath.size() < XR_MAX_PATH_LENGTH &&
           SanitizePathComponent(svPath) == svPath && sClosed.find("//") == sClosed.npos &&
           sClosed.find("/./") == sClosed.npos && sClosed.find("/../") == sClosed.npos;
}

} // namespace

XrResult CQxrInstance::StringToPath(std::string_view svPath, XrPath& ulPath) const {
    // Cleared first, so that a malformed text or a missing system leaves XR_NULL_PATH behind.
    ulPath = XR_NULL_PATH;
    if (!IsWellFormed(svPath))
        return XR_ERROR_PATH_FORMAT_INVALID;
    if (!HasSystem())
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "CQxrInstance::StringToPath failed: No hmd detected - a valid tracking "
                         "system isn't available. Please check Lumetra is running and that your "
                         "hmd is properly connected.\n");
    // Copied into a string because a string_view need not end in a terminator.
    if (const ETrackedPropertyError eError =
            vr_internal::VRPaths()->StringToHandle(&ulPath, std::string(svPath).c_str()))
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE, "CQxrInstance::StringToPath failed: %s\n",
                         ETrackedPropertyErrorToString(eError));
    return XR_SUCCESS;
}

XrResult CQxrInstance::PathToString(XrPath ulPath, std::string& sPath) const {
    if (!HasSystem())
        return QXR_ERROR(
            XR_ERROR_RUNTIME_FAILURE,
            "CQxrInstance::PathToString failed: No hmd detected - a valid tracking system isn't "
            "available. Please check Lumetra is running and that your hmd is properly connected\n");

    // Starts as "too small" so that the loop runs at least once.
    ETrackedPropertyError eError = TrackedProp_BufferTooSmall;
    for (uint32_t unSize = XR_MAX_PATH_LENGTH; eError == TrackedProp_BufferTooSmall;) {
        sPath.assign(unSize, 0);
        // Writes the size it wants back into unSize, which the next round allocates: an answer of
        // 300 leads to a second try with 300 bytes.
        eError = vr_internal::VRPaths()->HandleToString(ulPath, sPath.data(), unSize, &unSize);
    }
    // Cuts off the zeros that fill the rest of the buffer.
    sPath = sPath.c_str();
    if (eError)
        return QXR_REFUSAL(XR_ERROR_RUNTIME_FAILURE, "PATH_TO_LOCAL_STRING failed with %s",
                           ETrackedPropertyErrorToString(eError));
    return XR_SUCCESS;
}

XrResult qxr_xrStringToPath(XrInstance hInstance, const char* pchPath, XrPath* pulPath) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    // Must precede the call, as a string_view cannot be made from a null pointer.
    QXR_VALIDATE(pchPath && pulPath);
    return instance.StringToPath(pchPath, *pulPath);
}

XrResult qxr_xrPathToString(XrInstance hInstance, XrPath ulPath, uint32_t unCapacity,
                            uint32_t* punCount, char* pchBuffer) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    std::string sPath;
    QXR_TRY(instance.PathToString(ulPath, sPath));
    return EnumerateText(sPath, unCapacity, punCount, pchBuffer);
}
