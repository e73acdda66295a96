#pragma once

// Before the project's own header, which leaves the functions undeclared.
#include <openxr/openxr.h>

// clang-format off
#include "outside/openxrplatform.h"
#include "support/system/runningsystem.h"
// clang-format on

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

namespace support {

/// Throws unless the call succeeded.
void CheckXr(XrResult eResult, const char* pchCall);
#define XR_CHECK(call) support::CheckXr(call, #call)

/// An extension's function: XR_FUNCTION(app, xrLocateSpacesKHR)(...).
#define XR_FUNCTION(application, name)                                                             \
    reinterpret_cast<PFN_##name>((application).GetFunction(#name))

/// A structure with its type set.
template <class Structure>
Structure Typed(Structure structure = {}) {
    structure.type = k_eXrStructureType<Structure>;
    return structure;
}

/// Makes this process an OpenXR application of the private system, through the real loader.
class CXrApplication {
public:
    static constexpr XrViewConfigurationType k_eStereo = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    static constexpr XrPosef k_identity = {{0, 0, 0, 1}, {0, 0, 0}};

    /// Points the loader at this build.
    static XrResult CreateInstance(const std::vector<const char*>& extensions, XrInstance& instance,
                                   XrVersion ulVersion = XR_CURRENT_API_VERSION);

    /// Creates the instance, which is always allowed headless sessions.
    explicit CXrApplication(std::vector<const char*> extensions = {});
    CXrApplication(const CXrApplication&) = delete;
    ~CXrApplication() { xrDestroyInstance(instance); }

    /// Headless without a graphics binding.
    XrResult CreateSession(const void* pGraphicsBinding = nullptr);
    XrResult BeginSession();

    /// One action in a set of its own, suggested for one binding of one profile, and attached to
    /// the session. The set is the one to sync.
    struct SingleAction_t {
        XrActiveActionSet active{};
        XrAction action = XR_NULL_HANDLE;
    };
    SingleAction_t AttachSingleAction(XrActionType eType, const char* pchBinding,
                                      const char* pchProfile);

    PFN_xrVoidFunction GetFunction(const char* pchName) const;
    XrPath Path(const std::string& sPath) const;
    XrSpace CreateSpace(XrReferenceSpaceType eType, const XrPosef& pose = k_identity) const;
    static XrTime Now();

    /// Polls until there is no event left, and gives those of that type. The others stay.
    template <class Event>
    std::vector<Event> TakeEvents() {
        PollEvents();
        std::vector<Event> events;
        std::erase_if(m_events, [&](const XrEventDataBuffer& buffer) {
            if (buffer.type == k_eXrStructureType<Event>)
                std::memcpy(&events.emplace_back(), &buffer, sizeof(Event));
            return buffer.type == k_eXrStructureType<Event>;
        });
        return events;
    }

    /// The states that the session has gone through since the last call.
    std::vector<XrSessionState> TakeStates();

    /// Polls, and gives the session's latest state.
    XrSessionState GetState();

    XrInstance instance = XR_NULL_HANDLE;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    XrSession session = XR_NULL_HANDLE;

private:
    void PollEvents();

    std::vector<XrEventDataBuffer> m_events;
    XrSessionState m_eState = XR_SESSION_STATE_UNKNOWN;
};

/// Syncs the one action set, for all subaction paths.
inline XrResult SyncActionSet(XrSession session, XrActionSet set) {
    const XrActiveActionSet active{set, XR_NULL_PATH};
    const auto info =
        Typed<XrActionsSyncInfo>({.countActiveActionSets = 1, .activeActionSets = &active});
    return xrSyncActions(session, &info);
}

/// An action's state for one subaction path, as of the last sync.
template <class State>
State ReadActionState(XrResult (*read)(XrSession, const XrActionStateGetInfo*, State*),
                      XrSession session, XrAction action, XrPath ulSubactionPath) {
    const auto info =
        Typed<XrActionStateGetInfo>({.action = action, .subactionPath = ulSubactionPath});
    auto state = Typed<State>();
    XR_CHECK(read(session, &info, &state));
    return state;
}

MATCHER_P3(IsNearVector, x, y, z, "") {
    *result_listener << "which is " << arg.x << " " << arg.y << " " << arg.z;
    return std::hypot(arg.x - x, arg.y - y, arg.z - z) < 2e-3;
}

} // namespace support
