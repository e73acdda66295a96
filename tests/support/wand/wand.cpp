#include "support/wand/wand.h"

#include "vrcommon/paths/pathmanagerserver.h"
#include "vrcommon/sharedstate/inputvalue.h"
#include "vrcore/strings.h"

#include <string>

namespace support {

void AddWand(const vr::CPropertyAccessor& properties, CPathManager_Server& pathManager,
             const vr::CPathAccessor& paths, vr::PropertyContainerHandle_t ulDevice,
             std::string_view svHand) {
    properties.SetString(ulDevice, vr::Prop_ControllerType_String, "wand");
    pathManager.SetAliasPath(paths.ToHandle(std::string(svHand)), vr::k_ulRootPathContainer,
                             ulDevice);

    const auto add = [&](const std::string& sPath, vr::EInputValueType eType,
                         vr::PropertyTypeTag unTag = vr::k_unInputValuePropertyTag) {
        paths.Set(ulDevice, sPath, InputValue_t{.ulFullPath = 3, .eType = eType}, unTag);
    };
    for (const std::string& sName :
         SplitString("a/click a/touch b/click trigger/click stick/click pad/touch", ' '))
        add("/input/" + sName, vr::InputValueType_Boolean);
    for (const std::string& sName :
         SplitString("trigger/value grip/value grip/force stick/x "
                     "stick/y pad/x pad/y pad/force ball/x ball/y finger",
                     ' '))
        add("/input/" + sName, vr::InputValueType_Scalar);
    add("/pose/raw", vr::InputValueType_Pose);
    add("/eyetracking", vr::InputValueType_EyeTracking);
    add("/output/haptic", vr::InputValueType_Unknown, vr::k_unHapticVibrationPropertyTag);
    add("/input/skeleton/right", vr::InputValueType_Unknown, vr::k_unSkeletonPropertyTag);
}

} // namespace support
