#pragma once

#include "tandril/applicationenums.h"
#include "vrcore/ipc/sharedblock.h"

#include <array>
#include <span>

/// Read it with StringFromBuffer: its writer may have left out the terminator.
using AppKeyBuffer_t = std::array<char, 128>;

struct SharedApplication_t {
    AppKeyBuffer_t key;
    uint32_t unProcessId; ///< 0 while it does not run.
    uint32_t unRevision;  ///< Changes with its information, which clients cache.
};

/// How far the change from one scene application to the next has come.
enum class ESceneTransition : uint32_t {
    None = 0,
    EndingPrevious = 1,
    AwaitingLaunch = 2, ///< Another program is to start the next one.
    Launched = 3,
};

/// What the compositor shows of the scene application.
enum ESceneFlag : uint32_t {
    SceneFlag_Frames = 1 << 0,
    SceneFlag_Skybox = 1 << 1,
    SceneFlag_Stage = 1 << 2,
    SceneFlag_Fade = 1 << 3,
};

/// The installed applications and the scene application, as the server publishes them.
struct ApplicationsState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_ApplicationsState", "VR_ApplicationsMutex"};
    static constexpr uint32_t k_unCapacity = 2048;

    std::array<SharedApplication_t, k_unCapacity> entries;
    uint32_t unCount;

    AppKeyBuffer_t startingKey;
    uint32_t unStartingProcessId;
    uint32_t unQuittingProcessId;
    uint32_t unSceneProcessId;
    /// Raised, under the lock, after each rewrite of the entries, so that a reader that keeps what
    /// it found there can tell without the lock that it still holds. Read it with ReadListChanges.
    uint32_t unListChanges;
    ESceneTransition eTransition;

    // Written by the compositor, and by the server when the scene application goes.
    uint32_t unSceneFlags;
    SharedFlag_t bSceneFramesStalled;

    uint8_t unSceneStatus; ///< Passed from the server to clients uninterpreted.

    /// The entries in use.
    std::span<const SharedApplication_t> GetApplications() const;
};
static_assert(offsetof(ApplicationsState_t, unCount) == 278528);
static_assert(offsetof(ApplicationsState_t, unStartingProcessId) == 278660);
static_assert(offsetof(ApplicationsState_t, unSceneFlags) == 278680);
static_assert(offsetof(ApplicationsState_t, bSceneFramesStalled) == 278684);
static_assert(sizeof(ApplicationsState_t) == 278688);

/// For a reader without the lock: a rewrite of the entries that ends after this read raises it.
uint32_t ReadListChanges(const ApplicationsState_t& state);

// The caller holds the block's lock.

/// Marks a rewrite of the entries, once it is complete.
void RaiseListChanges(ApplicationsState_t& state);

/// Keys are compared without regard to case.
std::optional<uint32_t> FindSharedAppIndexByKey(const ApplicationsState_t& state,
                                                std::string_view sKey);
std::optional<uint32_t> FindSharedAppIndexByPid(const ApplicationsState_t& state,
                                                uint32_t unProcessId);
vr::EVRSceneApplicationState GetSceneApplicationState(const ApplicationsState_t& state);

/// 1 to 127 letters, digits, hyphens, dots and underscores.
bool IsValidAppKey(std::string_view sKey);
