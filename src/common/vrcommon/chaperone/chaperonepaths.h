/// The live play area, which the server publishes below "/chaperone" in the root path container.
/// All of it goes through the interface context, and does nothing without a path interface.
#pragma once

#include "tandril/chaperone.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/chaperone/chaperoneuniverse.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/paths/lazypathhandle.h"

#include <optional>

/// One value of the root path container, and its type.
template <class T>
class CChaperonePath {
public:
    constexpr explicit CChaperonePath(const char* pchPath) : m_path(pchPath) {}

    /// Nothing when it is missing or of another type.
    std::optional<T> Read() const {
        const vr::CPathAccessor paths(vr_internal::VRPaths());
        if constexpr (std::is_same_v<T, ChaperoneBounds_t>) {
            vr::ETrackedPropertyError eError;
            T walls =
                paths.GetArray<vr::HmdQuad_t>(vr::k_ulRootPathContainer, m_path.Get(), &eError);
            return eError == vr::TrackedProp_Success ? std::optional(std::move(walls))
                                                     : std::nullopt;
        } else {
            return paths.TryGet<T>(vr::k_ulRootPathContainer, m_path.Get());
        }
    }

    /// Nothing erases it.
    void Write(const std::optional<T>& value) const {
        const vr::CPathAccessor paths(vr_internal::VRPaths());
        if (!value)
            paths.Erase(vr::k_ulRootPathContainer, m_path.Get());
        else if constexpr (std::is_same_v<T, ChaperoneBounds_t>)
            paths.SetArray<vr::HmdQuad_t>(vr::k_ulRootPathContainer, m_path.Get(), *value);
        else
            paths.Set(vr::k_ulRootPathContainer, m_path.Get(), *value);
    }

    void Erase() const { Write(std::nullopt); }

private:
    CLazyPathHandle m_path;
};

struct ChaperonePaths_t {
    /// A vr::ChaperoneCalibrationState.
    CChaperonePath<int32_t> state{"/chaperone/state"};

    /// Each takes the raw space to its own.
    CChaperonePath<vr::HmdMatrix34_t> seated{"/chaperone/seated/transform"};
    CChaperonePath<vr::HmdMatrix34_t> standing{"/chaperone/standing/transform"};
    CChaperonePath<vr::HmdMatrix34_t> setupStanding{"/chaperone/setup_standing/transform"};
    CChaperonePath<vr::HmdMatrix34_t> persistentMapFromMap{
        "/chaperone/persistent_map_from_map/transform"};

    /// Both in the setup-standing space.
    CChaperonePath<vr::HmdVector2_t> playArea{"/chaperone/play_area"};
    CChaperonePath<ChaperoneBounds_t> perimeter{"/chaperone/perimeter"};

    CChaperonePath<bool> isDefaultPerimeter{"/chaperone/is_default_perimeter"};
    CChaperonePath<bool> roomSetupDone{"/chaperone/room_setup_done"};

    /// Changes whenever size or walls do, as seen from the standing origin.
    CChaperonePath<uint64_t> boundsHash{"/chaperone/bounds_hash"};

    /// The process whose working copy is shown in place of the stored play area.
    CChaperonePath<int32_t> showingWorkingPid{"/chaperone/showing_working_pid"};

    CChaperonePath<uint64_t> lastRelocalizationTicks{"/chaperone/last_relocalization_time"};
    CChaperonePath<double> playingOutsideSeconds{
        "/chaperone/temporary_playing_outside_playspace_time"};
};

inline constinit const ChaperonePaths_t g_chaperonePaths;

/// The headset's; 0 when it has none.
uint64_t GetCurrentUniverseId();

/// Nothing while either live transform is missing.
std::optional<vr::HmdMatrix34_t> GetSetupStandingFromStanding();

/// A universe of that id with the live values.
CChaperoneUniverse ReadUniverseFromPaths(uint64_t ulId);

/// Makes the universe the live one. Where it lacks a standing origin, a size or walls, the raw
/// origin and the default play area stand in.
void WriteUniverseToPaths(const CChaperoneUniverse& universe);

/// Leaves no live play area.
void ClearChaperoneProperties();

/// Tells every process to drop what it has made from the play area.
void BroadcastChaperoneFlushCache();
