#pragma once

#include "appcore/openxr/actions/action.h"

#include <map>
#include <mutex>
#include <optional>
#include <span>

class CQxrSession;

/// A session's input: its attached action sets, the profiles in use, and the state of its actions
/// as of the last sync. For any thread.
class CQxrSessionInput {
public:
    /// Of an action of any type.
    struct ActionState_t {
        XrResult eResult = XR_SUCCESS;
        bool bActive = false;
        bool bChanged = false;
        XrVector2f value{};
        XrTime nLastChangeTime = 0;
    };

    explicit CQxrSessionInput(CQxrSession& session) : m_session(session) {}

    /// Hands the input system the sets' actions and the instance's suggested bindings.
    XrResult Attach(std::vector<CQxrActionSet*> sets);
    bool HasAttachedSets() const;
    bool IsActionSetAttached(const CQxrActionSet& set) const;

    XrResult Sync(const XrActionsSyncInfo& info);

    /// The same until the next sync. The subaction path is the application's.
    ActionState_t ReadCachedActionState(const CQxrAction& action, XrPath ulSubactionPath,
                                        XrActionType eType);

    /// Turns the application's subaction path into the input system's, if the action has it.
    XrResult CheckSubactionPath(const CQxrAction& action, XrPath& ulPath) const;

    /// For one of the input system's user paths; the null path while it has none.
    XrPath GetCurrentInteractionProfile(XrPath ulUserPath) const;

    /// The next sync tells the application that the render models have changed.
    void RecordDeviceEvent() { m_bDevicesChanged = true; }

    /// Whether the application has been told of render models at all.
    bool HasAnnouncedRenderModels() const { return m_bSynced; }

private:
    /// Of the state of one action, for one subaction path.
    struct CachedState_t {
        uint64_t ulSync = 0; ///< The sync that it was read after.
        ActionState_t state;
    };

    XrResult ListActiveSets(const XrActionsSyncInfo& info,
                            std::vector<vr::ActiveActionSet_t>& active) const;
    XrResult RefuseSubactionPath(XrPath ulPath) const;
    void UpdateInteractionProfiles();
    void SetInteractionProfile(XrPath ulUserPath, const std::string& sProfile);

    CQxrSession& m_session;
    std::atomic<bool> m_bSynced = false;
    std::atomic<bool> m_bDevicesChanged = true;

    /// Held for a whole sync. What it guards is kept from one sync to the next, so that a steady
    /// sync allocates nothing.
    std::mutex m_syncMutex;
    std::vector<vr::ActiveActionSet_t> m_activeSets;
    std::optional<uint32_t> m_unBindingGeneration; ///< That the profiles were last asked at.

    mutable std::mutex m_mutex;
    std::vector<CQxrActionSet*> m_attachedSets;
    std::map<XrPath, std::string> m_profiles;

    /// Held while the input system is updated or read, so that no state is of two syncs. An
    /// entry read before the latest sync is read again.
    std::mutex m_stateMutex;
    uint64_t m_ulSyncs = 0;
    std::map<std::pair<const CQxrAction*, XrPath>, CachedState_t> m_states;
};
