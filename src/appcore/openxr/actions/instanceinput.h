#pragma once

#include "appcore/openxr/actions/pathtranslation.h"
#include "appcore/openxr/actions/suggestedbindings.h"
#include "appcore/openxr/actions/trackers.h"

#include <mutex>

/// What an instance knows about input before any session: the application's suggested bindings,
/// and the user paths that its extensions add. For any thread.
class CQxrInstanceInput {
public:
    explicit CQxrInstanceInput(CQxrInstance& instance) : m_instance(instance) {}

    /// Once the instance has a system.
    void Init();

    /// Empty for a handle that is no path.
    std::string GetText(XrPath ulPath) const;
    XrPath GetPath(std::string_view svPath) const;

    /// False, with a complaint, for the user path of an extension that is not enabled.
    bool IsUserPathEnabled(std::string_view svPath) const;

    /// The input system's user path for a tracker's role or for the eyes; any other as it is.
    XrPath TranslateSubactionPath(XrPath ulPath) const;

    /// Replaces what was suggested for that profile.
    void RecordSuggestedBindings(Suggestion_t suggestion);
    bool IsProfileWithSuggestedBindings(const std::string& sProfile) const;
    std::vector<Suggestion_t> GetSuggestions() const;

    /// Null unless the application may use trackers.
    CQxrViveTrackerHTCX* GetTrackers() { return m_trackers ? &*m_trackers : nullptr; }

private:
    CQxrInstance& m_instance;
    std::map<XrPath, XrPath> m_userPaths;
    std::optional<CQxrViveTrackerHTCX> m_trackers;

    mutable std::mutex m_mutex;
    std::map<std::string, Suggestion_t> m_suggestions;
};

/// Whether the user wants suggested and generated bindings in the log.
bool IsInputBindingDebugged();
