#pragma once

#include "tandril/internal/rendermodelsinternal.h"
#include "vrcommon/rendermodels/modelinfo.h"

// From a component's input to where it is drawn. The first three give the input in the component's
// own units, ready for ComputeComponentState.

/// Without a state, the component is at rest.
vr::ComponentInput_t ComponentInputFromControllerState(const ComponentInfo_t& component,
                                                       const vr::VRControllerState_t* pState);

/// From the current values of the device's input components.
vr::ComponentInput_t ComponentInputFromPaths(const ComponentInfo_t& component,
                                             const vr::CPathAccessor& paths,
                                             vr::PropertyContainerHandle_t ulDevice);

/// A d-pad is also tilted toward its first direction whose path is `*pulSource`.
vr::ComponentInput_t ComponentInputFromCaller(const ComponentInfo_t& component,
                                              const vr::PathHandle_t* pulSource,
                                              vr::ComponentInput_t input);

vr::ComponentState_t ComputeComponentState(const ComponentInfo_t& component,
                                           const vr::ComponentInput_t& input,
                                           const vr::ControllerModeState_t* pMode);
