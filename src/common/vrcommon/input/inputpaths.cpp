/*
 * Cuts input paths into a device part and a component part, and asks the path and property
 * containers what stands behind a path. The splitting is pure text work, while the type and
 * controller checks read live state on each call. A DevicePathAvailability_t takes those answers
 * for the standard devices once, in its constructor, and IsDevicePathAvailable goes back to a live
 * check just for paths outside that table.
 */
#include "vrcommon/input/inputpaths.h"

#include "tandril/containerhandles.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/sharedstate/inputvalue.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

bool SplitInputPath(std::string_view svPath, std::string* psDevicePath,
                    std::string* psComponentPath) {
    // The markers are tried in this order, not by where they stand: a path with both "/pose/" and
    // "/input/" is cut at "/input/". The component keeps its leading slash, so device plus
    // component gives the whole path again.
    for (const char* pchMarker : {"/input/", "/pose/", "/proximity"}) {
        const size_t unSplit = svPath.find(pchMarker);
        if (unSplit == std::string_view::npos)
            continue;
        if (psDevicePath)
            *psDevicePath = svPath.substr(0, unSplit);
        if (psComponentPath)
            *psComponentPath = svPath.substr(unSplit);
        return true;
    }
    return false;
}

ComponentPath_t SplitComponentPath(std::string_view svPath) {
    ComponentPath_t path;
    if (!SplitInputPath(svPath, &path.sDevice, &path.sComponent)) {
        // "/user/hand/left/output/haptic" is cut at "/output/", before the last slash. Without
        // "/output/", find gives npos, the largest value, so the minimum is the last slash. A path
        // with no slash at all becomes the device, with an empty component.
        path.sDevice = svPath.substr(0, std::min(svPath.find("/output/"), svPath.rfind('/')));
        path.sComponent = svPath.substr(path.sDevice.size());
    }
    return path;
}

std::string GetPathFromControllerRole(vr::ETrackedControllerRole eRole) {
    switch (eRole) {
    case vr::TrackedControllerRole_LeftHand:
        return "/user/hand/left";
    case vr::TrackedControllerRole_RightHand:
        return "/user/hand/right";
    case vr::TrackedControllerRole_Treadmill:
        return "/user/treadmill";
    case vr::TrackedControllerRole_Stylus:
        return "/user/stylus";
    default:
        LogWithLevel(LogLevel_Detail,
                     "[Input] GetPathFromControllerRole failed. No path for role: %d\n", eRole);
        return {};
    }
}

bool IsInputComponentOfType(const std::string& sPath, vr::EInputValueType eType) {
    const vr::CPathAccessor paths(vr_internal::VRPaths());
    InputValue_t value{};
    const vr::PropertyInfo_t info =
        paths.Read(vr::k_ulRootPathContainer, sPath, &value, sizeof(value));
    if (info.eError != vr::TrackedProp_Success || info.unSize == 0)
        return false;

    // Haptic and skeleton components are known by their tag alone. The buffer is looked into just
    // for the input value tag, where eType tells the kinds apart.
    switch (info.unTag) {
    case vr::k_unHapticVibrationPropertyTag:
        return eType == vr::InputValueType_Haptic;
    case vr::k_unSkeletonPropertyTag:
        return eType == vr::InputValueType_Skeleton;
    case vr::k_unInputValuePropertyTag:
        return eType == value.eType;
    default:
        return false;
    }
}

bool IsDeviceOfControllerType(const std::string& sDevicePath, std::string_view svControllerType) {
    const auto ulDevice = vr::CPathAccessor(vr_internal::VRPaths())
                              .Get<uint64_t>(vr::k_ulRootPathContainer, sDevicePath);
    if (ulDevice == vr::k_ulInvalidPropertyContainer)
        return false;

    vr::ETrackedPropertyError eError;
    const std::string sType = vr::CPropertyAccessor(vr_internal::VRProperties())
                                  .GetString(ulDevice, vr::Prop_ControllerType_String, &eError);
    return eError == vr::TrackedProp_Success &&
           (sType == svControllerType || svControllerType == "generic" ||
            svControllerType == "generic_hmd");
}

DevicePathAvailability_t::DevicePathAvailability_t(std::string sType)
    : sControllerType(std::move(sType)) {
    // sType has been moved from by now, so the loop has to use the member.
    for (size_t i = 0; i < k_standardPaths.size(); ++i)
        available[i] = IsDeviceOfControllerType(k_standardPaths[i], sControllerType);
}

bool IsDevicePathAvailable(const DevicePathAvailability_t& table, std::string_view svPath) {
    for (size_t i = 0; i < table.k_standardPaths.size(); ++i) {
        if (StringHasPrefix(svPath, table.k_standardPaths[i]))
            return table.available[i];
    }
    // Going up two levels drops the component: "/user/foot/left/input/trigger" becomes
    // "/user/foot/left". A component of more or fewer than two parts would leave the wrong device
    // path.
    const std::string sDevicePath = StripTrailingSlashes(CompactPath(JoinPath(svPath, "../..")));
    return IsDeviceOfControllerType(sDevicePath, table.sControllerType);
}
