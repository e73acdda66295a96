#pragma once

#include "tandril/applicationenums.h"
#include "trackhub/apps/appconfig.h"
#include "trackhub/apps/appmanifest.h"
#include "vrcommon/sharedstate/applicationsstate.h"

#include <functional>
#include <map>

struct AppRecord_t {
    AppManifest_t manifest;
    AppOptions_t options;
    uint32_t unRevision = 0;
    uint32_t unProcessId = 0; ///< 0 while it does not run.

    const std::string& Key() const { return manifest.app_key(); }
};

/// The known applications, which it publishes in the shared block after every change.
/// Its owner locks. A record stays where it is until it is removed.
class CAppList {
public:
    CAppList(std::string sConfigFolder, const CSharedBlock<ApplicationsState_t>& state)
        : m_config(std::move(sConfigFolder)), m_state(state) {}

    /// Reads the manifests that earlier runs were asked to remember.
    void Load();

    /// Reading a file again replaces what it said before. A key belongs to the file that named it
    /// last.
    vr::EVRApplicationError AddManifest(const std::string& sPath, bool bRemember);
    vr::EVRApplicationError RemoveManifest(const std::string& sPath);

    /// Null when the list is full.
    const AppRecord_t* Add(AppManifest_t manifest);

    /// Removes the instances that have no process, but for the one that is about to get it.
    void RemoveEndedInstances(std::string_view svStartingKey);

    /// Removes that instance while it has no process.
    void RemoveInstance(std::string_view svKey);

    /// The key's case does not matter. Each is null when there is none.
    const AppRecord_t* Find(std::string_view svKey) const;
    const AppRecord_t* FindByProcess(uint32_t unProcessId) const;
    const AppRecord_t* FindFirst(const std::function<bool(const AppRecord_t&)>& matches) const;

    /// In the order of their keys.
    std::vector<const AppRecord_t*> GetAll() const;

    /// Writes the list to the shared block, as after every change.
    void Publish() const;
    /// Writes the list again where another process wrote over it in place: clients would
    /// otherwise find a wrong list, or none, until the next change.
    void KeepPublished() const;

    /// A process runs one application only, so it leaves any other.
    void SetProcess(const AppRecord_t& record, uint32_t unProcessId);

    /// False, and no change, when they could not be saved. An instance's are not saved.
    bool SetOptions(const AppRecord_t& record, AppOptions_t options);

private:
    bool IsPublishedIn(const ApplicationsState_t& state) const;
    void WriteTo(ApplicationsState_t& state) const;
    bool ReadManifest(const std::string& sPath);
    void ReplaceApplicationsOf(const std::string& sPath, std::vector<AppManifest_t> manifests);
    bool HasRoomFor(const std::vector<AppManifest_t>& manifests) const;
    /// False, and no change, when the paths could not be saved.
    bool Remember(const std::string& sPath);
    void DropApplicationsOf(const std::string& sPath);
    AppRecord_t* Store(AppManifest_t manifest);
    void RaiseRevision(AppRecord_t& record);

    CAppConfig m_config;
    const CSharedBlock<ApplicationsState_t>& m_state;
    std::vector<std::string> m_rememberedPaths;
    std::map<std::string, AppRecord_t> m_records;

    /// Outlasts a record, so that no client mistakes its successor for what it has cached.
    std::map<std::string, uint32_t> m_nextRevisions;
};
