#pragma once

#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

class CAppCore;
struct SystemPeers_t;

namespace vr {
class IAppCoreInternal;
class ISceneMixerSystemInternal;
class IVRApplications;
class IVRDriverDirectInternal;
class IVRSystem;
} // namespace vr

/// The compositor's two blocks. The library's root keeps them open while it is initialised, so a
/// reconnect never unmaps them under another thread.
struct SceneMixerBlocks_t {
    const CSharedBlock<CompositorSharedState_t>& compositor;
    const CSharedBlock<SystemLayerSharedState_t>& systemLayer;
};

/// The library's other objects, as far as the compositor client needs them. They outlive it.
struct SceneMixerServices_t {
    vr::IVRSystem& system;
    vr::ISceneMixerSystemInternal& systemInternal;
    const SystemPeers_t& peers;
    vr::IVRApplications& applications;
    CAppCore& server;
    vr::IAppCoreInternal& core;
};
