#pragma once

#include "appcore/input/engine/filtergraph.h"
#include "vrcommon/input/inputaction.h"

#include <array>

/// What one binding gave its action in one frame.
struct BindingValue_t {
    bool bEnabled = false;
    bool bMoved = false; ///< Its source changed in that frame.
    vr::HmdVector3_t value{};
    int64_t nTicks = 0;
};

/// An ActionBinding_t, with all its names looked up.
struct LiveBinding_t {
    ActionBinding_t definition;
    uint32_t unSet;
    DeviceSlot_t unDevice;
    vr::PathHandle_t ulOrigin;        ///< "/user/hand/left/input/trigger".
    vr::PathHandle_t ulComponentPath; ///< "/input/trigger".
    vr::HmdMatrix34_t poseOffset;

    // Empty for poses, skeletons, eyes and vibrations.
    std::vector<SignalIndex_t> axes;
    std::vector<uint32_t> sources; ///< What it competes for with the bindings of other sets.
    std::vector<FilterIndex_t> filters;
    std::vector<FilterIndex_t> chordFeeders;

    BindingValue_t current;
    BindingValue_t previous;
};

/// An action of the manifest, and all that is bound to it.
struct BoundAction_t {
    bool IsDigital() const { return definition.eType == vr::InputActionType_Boolean; }
    bool IsAnalog() const {
        return definition.eType >= vr::InputActionType_Vector1 &&
               definition.eType <= vr::InputActionType_Vector3;
    }

    vr::VRActionHandle_t ulHandle;
    InputAction_t definition;
    std::vector<LiveBinding_t> bindings;
};
