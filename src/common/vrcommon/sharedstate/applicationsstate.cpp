/*
 * Reads the shared list of applications and works out the state of the scene application from it.
 * The searches go through GetApplications, which bounds the list, and give an index into it. The
 * change count tells readers when the list is different, and the key check decides what may be
 * used as an application's key.
 */
#include "vrcommon/sharedstate/applicationsstate.h"

#include "vrcore/strings.h"

#include <algorithm>
#include <atomic>

namespace {

// The first match wins, and the index is only good for as long as the list stays as it is.
template <class Predicate>
std::optional<uint32_t> FindIndex(const ApplicationsState_t& state, Predicate predicate) {
    const auto applications = state.GetApplications();
    const auto it = std::ranges::find_if(applications, predicate);
    if (it == applications.end())
        return std::nullopt;
    return static_cast<uint32_t>(it - applications.begin());
}

bool IsAppKeyCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '-' || ch == '.' || ch == '_';
}

} // namespace

std::span<const SharedApplication_t> ApplicationsState_t::GetApplications() const {
    // The count comes from the shared block, so it is held to the capacity to keep the span within
    // the entries.
    return std::span(entries).first(std::min(unCount, k_unCapacity));
}

uint32_t ReadListChanges(const ApplicationsState_t& state) {
    return std::atomic_ref(const_cast<uint32_t&>(state.unListChanges))
        .load(std::memory_order_acquire);
}

// Call it after the list has been written: a reader whose acquiring load sees the new count then
// also sees those writes.
void RaiseListChanges(ApplicationsState_t& state) {
    std::atomic_ref(state.unListChanges).fetch_add(1, std::memory_order_release);
}

std::optional<uint32_t> FindSharedAppIndexByKey(const ApplicationsState_t& state,
                                                std::string_view sKey) {
    return FindIndex(state, [sKey](const SharedApplication_t& application) {
        return StringEqualsIgnoreCase(StringFromBuffer(application.key), sKey);
    });
}

std::optional<uint32_t> FindSharedAppIndexByPid(const ApplicationsState_t& state,
                                                uint32_t unProcessId) {
    return FindIndex(state, [unProcessId](const SharedApplication_t& application) {
        // Without the check for 0, a search for 0 would find the first entry that has no process
        // id.
        return unProcessId != 0 && application.unProcessId == unProcessId;
    });
}

// The order decides: quitting hides a start, and a start hides the present scene process. A start
// counts from either its process id or its key.
vr::EVRSceneApplicationState GetSceneApplicationState(const ApplicationsState_t& state) {
    if (state.unQuittingProcessId != 0)
        return vr::EVRSceneApplicationState_Quitting;
    if (state.unStartingProcessId != 0 || state.startingKey[0] != '\0')
        return vr::EVRSceneApplicationState_Starting;
    if (state.unSceneProcessId == 0)
        return vr::EVRSceneApplicationState_None;

    // Stalled frames do not count, but a skybox, stage or fade still does: frames that stalled
    // give Waiting, and with a skybox as well Running.
    const bool bShowsFrames = (state.unSceneFlags & SceneFlag_Frames) && !state.bSceneFramesStalled;
    const bool bShowsOther =
        state.unSceneFlags & (SceneFlag_Skybox | SceneFlag_Stage | SceneFlag_Fade);
    return bShowsFrames || bShowsOther ? vr::EVRSceneApplicationState_Running
                                       : vr::EVRSceneApplicationState_Waiting;
}

bool IsValidAppKey(std::string_view sKey) {
    // The size must stay below the buffer's, which leaves room for the terminating null.
    return !sKey.empty() && sKey.size() < sizeof(AppKeyBuffer_t) &&
           std::ranges::all_of(sKey, IsAppKeyCharacter);
}
