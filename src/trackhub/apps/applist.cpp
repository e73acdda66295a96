#include "trackhub/apps/applist.h"

#include "vrcore/ipc/keptwrites.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <set>

using namespace vr;

void CAppList::Load() {
    m_config.RemoveAbandonedSaves();
    // A path stays remembered while its file is missing: its disk may come back.
    m_rememberedPaths = m_config.LoadManifestPaths();
    for (const std::string& sPath : m_rememberedPaths)
        ReadManifest(CompactPath(sPath));
}

bool CAppList::ReadManifest(const std::string& sPath) {
    std::optional<std::vector<AppManifest_t>> manifests = ReadManifestFile(sPath);
    if (!manifests)
        return false;
    ReplaceApplicationsOf(sPath, *std::move(manifests));
    return true;
}

void CAppList::ReplaceApplicationsOf(const std::string& sPath,
                                     std::vector<AppManifest_t> manifests) {
    DropApplicationsOf(sPath);
    for (AppManifest_t& manifest : manifests)
        Store(std::move(manifest));
    Publish();
}

bool CAppList::HasRoomFor(const std::vector<AppManifest_t>& manifests) const {
    std::set<std::string> newKeys;
    for (const AppManifest_t& manifest : manifests) {
        if (!m_records.contains(manifest.app_key()))
            newKeys.insert(manifest.app_key());
    }
    return m_records.size() + newKeys.size() <= ApplicationsState_t::k_unCapacity;
}

bool CAppList::Remember(const std::string& sPath) {
    if (std::ranges::count(m_rememberedPaths, sPath) > 0)
        return true;
    std::vector<std::string> paths = m_rememberedPaths;
    paths.push_back(sPath);
    if (!m_config.SaveManifestPaths(paths))
        return false;
    m_rememberedPaths = std::move(paths);
    return true;
}

void CAppList::DropApplicationsOf(const std::string& sPath) {
    for (auto it = m_records.begin(); it != m_records.end();) {
        AppRecord_t& record = it->second;
        const bool bDropped =
            record.manifest.manifest_path() == sPath && !record.manifest.is_instance();
        if (bDropped && record.unProcessId != 0) {
            record.manifest.set_is_instance(true); // It stays until its process ends.
            RaiseRevision(record);
        }
        it = bDropped && record.unProcessId == 0 ? m_records.erase(it) : std::next(it);
    }
}

// Nothing changes before the last check has passed: a refused manifest leaves neither some of
// its applications listed nor its path remembered.
EVRApplicationError CAppList::AddManifest(const std::string& sPath, bool bRemember) {
    const std::string sCompact = CompactPath(sPath);
    std::optional<std::vector<AppManifest_t>> manifests = ReadManifestFile(sCompact);
    if (!manifests)
        return VRApplicationError_InvalidManifest;
    if (!HasRoomFor(*manifests)) {
        LogWithLevel(LogLevel_Error, "No room in the application list for the applications of %s\n",
                     sCompact.c_str());
        return VRApplicationError_InvalidManifest;
    }
    if (bRemember && !Remember(sCompact))
        return VRApplicationError_InvalidManifest;
    ReplaceApplicationsOf(sCompact, *std::move(manifests));
    return VRApplicationError_None;
}

EVRApplicationError CAppList::RemoveManifest(const std::string& sPath) {
    std::vector<std::string> remaining = m_rememberedPaths;
    if (!std::erase_if(remaining, [&](const auto& sKnown) { return PathsEqual(sKnown, sPath); }) ||
        !m_config.SaveManifestPaths(remaining))
        return VRApplicationError_InvalidManifest;
    m_rememberedPaths = std::move(remaining);
    DropApplicationsOf(CompactPath(sPath));
    Publish();
    return VRApplicationError_None;
}

AppRecord_t* CAppList::Store(AppManifest_t manifest) {
    const std::string sKey = manifest.app_key();
    if (!m_records.contains(sKey) && m_records.size() >= ApplicationsState_t::k_unCapacity) {
        LogWithLevel(LogLevel_Error, "No room in the application list for %s\n", sKey.c_str());
        return nullptr;
    }
    AppRecord_t& record = m_records[sKey];
    record.options = manifest.is_instance() ? AppOptions_t() : m_config.LoadOptions(sKey);
    record.manifest = std::move(manifest);
    RaiseRevision(record);
    return &record;
}

const AppRecord_t* CAppList::Add(AppManifest_t manifest) {
    const AppRecord_t* pRecord = Store(std::move(manifest));
    Publish();
    return pRecord;
}

void CAppList::RemoveEndedInstances(std::string_view svStartingKey) {
    if (std::erase_if(m_records, [&](const auto& entry) {
            return entry.second.manifest.is_instance() && entry.second.unProcessId == 0 &&
                   entry.first != svStartingKey;
        }))
        Publish();
}

void CAppList::RemoveInstance(std::string_view svKey) {
    const auto found = m_records.find(StringToLower(svKey));
    if (found == m_records.end() || !found->second.manifest.is_instance() ||
        found->second.unProcessId != 0)
        return;
    m_records.erase(found);
    Publish();
}

void CAppList::RaiseRevision(AppRecord_t& record) {
    record.unRevision = m_nextRevisions[record.Key()]++;
}

const AppRecord_t* CAppList::Find(std::string_view svKey) const {
    const auto found = m_records.find(StringToLower(svKey));
    return found == m_records.end() ? nullptr : &found->second;
}

const AppRecord_t* CAppList::FindByProcess(uint32_t unProcessId) const {
    return FindFirst(
        [=](const AppRecord_t& each) { return unProcessId && each.unProcessId == unProcessId; });
}

const AppRecord_t*
CAppList::FindFirst(const std::function<bool(const AppRecord_t&)>& matches) const {
    for (const auto& [sKey, record] : m_records) {
        if (matches(record))
            return &record;
    }
    return nullptr;
}

std::vector<const AppRecord_t*> CAppList::GetAll() const {
    std::vector<const AppRecord_t*> records;
    for (const auto& [sKey, record] : m_records)
        records.push_back(&record);
    return records;
}

void CAppList::SetProcess(const AppRecord_t& record, uint32_t unProcessId) {
    if (const AppRecord_t* pEarlier = FindByProcess(unProcessId))
        m_records.at(pEarlier->Key()).unProcessId = 0;
    m_records.at(record.Key()).unProcessId = unProcessId;
    Publish();
}

bool CAppList::SetOptions(const AppRecord_t& record, AppOptions_t options) {
    if (!record.manifest.is_instance() && !m_config.SaveOptions(record.Key(), options))
        return false;
    AppRecord_t& writable = m_records.at(record.Key());
    writable.options = std::move(options);
    RaiseRevision(writable);
    Publish();
    return true;
}

void CAppList::Publish() const {
    if (const auto pState = m_state.Lock())
        WriteTo(*pState);
}

void CAppList::KeepPublished() const {
    KeepWritten(
        m_state, [this](const ApplicationsState_t& state) { return IsPublishedIn(state); },
        [this](ApplicationsState_t& state) { WriteTo(state); });
}

bool CAppList::IsPublishedIn(const ApplicationsState_t& state) const {
    if (state.unCount != m_records.size())
        return false;
    uint32_t unIndex = 0;
    for (const auto& [sKey, record] : m_records) {
        const SharedApplication_t& entry = state.entries[unIndex++];
        // As SafeStrCopy wrote it, with its terminator.
        if (entry.unProcessId != record.unProcessId || entry.unRevision != record.unRevision ||
            StringFromBuffer(entry.key) != std::string_view(sKey).substr(0, entry.key.size() - 1))
            return false;
    }
    return true;
}

void CAppList::WriteTo(ApplicationsState_t& state) const {
    uint32_t unCount = 0;
    for (const auto& [sKey, record] : m_records) {
        SharedApplication_t& entry = state.entries[unCount++];
        entry = {.unProcessId = record.unProcessId, .unRevision = record.unRevision};
        SafeStrCopy(entry.key, sKey);
    }
    state.unCount = unCount;
    // Also after a rewrite over another process's writes: readers that kept what they found
    // there read it again.
    RaiseListChanges(state);
}
