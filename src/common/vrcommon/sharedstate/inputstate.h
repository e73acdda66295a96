#pragma once

#include "tandril/inputtypes.h"
#include "vrcore/ipc/sharedblock.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

/// Mind that the last two are numbered otherwise than in `vr::EInputValueType`.
enum EInputComponentKind : uint32_t {
    InputComponentKind_Boolean = 1,
    InputComponentKind_Scalar = 2,
    InputComponentKind_Pose = 3,
    InputComponentKind_Skeleton = 4,
    InputComponentKind_EyeTracking = 5,
    InputComponentKind_Haptic = 10,
};

/// A component that a driver has made. Its value lies in the container, under ulComponentPath.
struct InputComponentDesc_t {
    EInputComponentKind eKind;
    vr::VRInputComponentHandle_t ulComponent;
    vr::PathHandle_t
        ulFullPath; ///< "/user/hand/left/input/trigger/click"; 0 without a device path.
    vr::PathHandle_t ulInputSource; ///< "/input/trigger"; 0 while no profile names one.
    vr::PropertyContainerHandle_t ulContainer;
    vr::PathHandle_t ulDevicePath;    ///< "/user/hand/left"; may be 0.
    vr::PathHandle_t ulComponentPath; ///< "/input/trigger/click".
    vr::PathHandle_t ulSkeleton;      ///< Skeletons only, like the count.
    uint32_t unBoneCount;
};
static_assert(sizeof(InputComponentDesc_t) == 72 &&
              offsetof(InputComponentDesc_t, unBoneCount) == 64);

/// An input source that an application other than the scene's has claimed.
struct InputSourcePriority_t {
    vr::PathHandle_t ulInputSource;
    uint32_t unPriority;
};

/// What every client reads about input. Only the server writes it. Components are never removed.
struct InputState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_InputState", "VR_InputMutex"};

    std::array<InputComponentDesc_t, 512> components;
    uint32_t unComponentCount;
    std::array<InputSourcePriority_t, 128> sourcePriorities; ///< In the order of their handles.
    uint32_t unSourcePriorityCount;

    std::span<InputComponentDesc_t> GetComponents() {
        return {components.data(), std::min<size_t>(unComponentCount, components.size())};
    }
    std::span<const InputComponentDesc_t> GetComponents() const {
        return const_cast<InputState_t*>(this)->GetComponents();
    }
    std::span<const InputSourcePriority_t> GetSourcePriorities() const {
        return {sourcePriorities.data(),
                std::min<size_t>(unSourcePriorityCount, sourcePriorities.size())};
    }
};
static_assert(sizeof(InputState_t) == 38928 && offsetof(InputState_t, sourcePriorities) == 36872);

/// What the server and one client tell each other about input. It exists before the connect is
/// answered, for a client that has an app key.
struct InputConnectionState_t {
    /// The checksum of a client for which no action manifest was found.
    static constexpr uint32_t k_unChecksumWithoutManifest = 1;

    enum EFlag : uint8_t {
        Flag_LegacyInput = 1 << 0,
        Flag_Created = 1 << 1,
    };

    // The client writes these two.
    std::array<vr::PathHandle_t, 128> claimedSources;
    uint32_t unClaimedSourceCount;

    // The server writes the rest. A change of either number means: ask for the bindings again.
    alignas(8) uint32_t unBindingsChecksum;
    uint32_t unChangeCounter;
    uint8_t unFlags;

    std::span<const vr::PathHandle_t> GetClaimedSources() const {
        return {claimedSources.data(),
                std::min<size_t>(unClaimedSourceCount, claimedSources.size())};
    }

    /// Opens or creates the block of that process.
    static bool Open(CSharedBlock<InputConnectionState_t>& block, uint32_t unProcessId) {
        const std::string sId = std::to_string(unProcessId);
        return block.Init(
            {"VR_InputConnectionState_" + sId, "VR_InputConnectionStateMutex_" + sId});
    }
};
static_assert(sizeof(InputConnectionState_t) == 1048 &&
              offsetof(InputConnectionState_t, unBindingsChecksum) == 1032);
