/*
 * Keeps shared GPU objects alive by handle for as long as some process references them. Insert
 * stores an object with one reference for its creator, Ref and Unref adjust a count per process,
 * and ProcessDied drops a process's whole share; an entry left without holders is erased and its
 * object let go. m_lock guards the map: Ref takes it shared, with the entry's mutex for the
 * counts, while operations that can add or remove entries take it exclusively.
 */
#include "scenemixer/resources/sharedresourcemanager.h"

#include "vrcore/pathregistry.h"

#include <cinttypes>

using vr::SharedTextureHandle_t;

namespace {

constexpr int64_t k_nLogSizeLimit = 128 << 10;
constexpr size_t k_unRuleLength = 96;

} // namespace

bool SharedResourceManager::Init(bool bJournaling) {
    const std::string sFolder = PathRegistry_GetLogPath();
    // A journal that cannot be opened fails Init even when journaling is off, as the header lines
    // are written either way.
    if (sFolder.empty() ||
        !m_journal.Open(sFolder, "vrsharedresourcemanager", false, k_nLogSizeLimit))
        return false;

    m_bJournaling = bJournaling;
    const std::string sRule(k_unRuleLength, '=');
    m_journal.Log("%s\n", sRule.c_str());
    m_journal.Log("%s\n", sRule.c_str());
    m_journal.Log("Journaling %s\n", bJournaling ? "enabled" : "disabled");
    return true;
}

bool SharedResourceManager::Insert(uint32_t unPid, SharedTextureHandle_t ulHandle,
                                   ESharedResourceType eType, std::shared_ptr<void> pResource) {
    if (ulHandle == 0)
        LogInfo("Bad shared resource parameter: invalid shared_handle\n");
    if (!pResource)
        LogInfo("Bad shared resource parameter: invalid local resource\n");
    if (ulHandle == 0 || !pResource) {
        LogInfo("Failed to insert shared resource 0x%" PRIx64 ": invalid parameters\n", ulHandle);
        return false;
    }

    const CExclusiveLockScope lock(m_lock);
    // try_emplace leaves an existing entry as it was, so a duplicate handle cannot replace an
    // object that others hold.
    const auto [it, bInserted] = m_entries.try_emplace(ulHandle);
    if (!bInserted) {
        LogInfo("Failed to insert shared resource 0x%" PRIx64 ": already exists\n", ulHandle);
        return false;
    }
    CSharedResourceEntry& entry = it->second;
    entry.eType = eType;
    entry.pResource = std::move(pResource);
    entry.refsByPid[unPid] = 1;
    // Marks the count of 1 as not yet claimed; the creator's first Ref claims it instead of adding
    // to it.
    entry.unOwnerWithRefPending = unPid;
    if (m_bJournaling) {
        m_journal.Log("OpJournal: op=insert, handle=0x%" PRIx64 ", pid=%u, type=%u\n", ulHandle,
                      unPid, static_cast<uint32_t>(eType));
    }
    return true;
}

bool SharedResourceManager::Ref(uint32_t unPid, SharedTextureHandle_t ulHandle) {
    const CSharedLockScope lock(m_lock);
    CSharedResourceEntry* pEntry = Find(ulHandle, "ref shared resource");
    if (!pEntry)
        return false;
    Journal("ref", ulHandle, unPid);

    // A creator that has given up its first reference has none left to claim.
    const std::scoped_lock entryLock(pEntry->mutex);
    // A process new to this handle gets a count of 0 here and leaves with 1. For the creator the
    // count is 1 after Insert, 1 after its first Ref and 2 after its second. If it called Unref
    // before its first Ref while another process held the object, it starts from 0 again and the
    // claim makes it 1.
    uint32_t& unRefs = pEntry->refsByPid[unPid];
    const bool bCounted = pEntry->unOwnerWithRefPending == unPid;
    if (bCounted)
        pEntry->unOwnerWithRefPending.reset();
    if (!bCounted || unRefs == 0)
        ++unRefs;
    return true;
}

bool SharedResourceManager::Unref(uint32_t unPid, SharedTextureHandle_t ulHandle) {
    // Exclusive, because the last reference erases the entry. The counts then need no entry mutex,
    // as Ref cannot run at the same time.
    const CExclusiveLockScope lock(m_lock);
    CSharedResourceEntry* pEntry = Find(ulHandle, "unref shared resource");
    if (!pEntry)
        return false;
    const auto holder = pEntry->refsByPid.find(unPid);
    if (holder == pEntry->refsByPid.end()) {
        LogInfo("Failed to unref shared resource 0x%" PRIx64 ": not held by process %u\n", ulHandle,
                unPid);
        return false;
    }

    if (--holder->second == 0)
        pEntry->refsByPid.erase(holder);
    // pEntry may dangle after this, so the journal call below uses the handle.
    if (pEntry->refsByPid.empty())
        m_entries.erase(ulHandle);
    Journal("unref", ulHandle, unPid);
    return true;
}

bool SharedResourceManager::PrepareForIpc(SharedTextureHandle_t ulHandle, uint64_t& ulValue) {
    const CSharedLockScope lock(m_lock);
    ulValue = 0;
    return Find(ulHandle, "prepare shared resource for IPC") != nullptr;
}

void SharedResourceManager::ProcessDied(uint32_t unPid) {
    const CExclusiveLockScope lock(m_lock);
    // Two passes, so nothing is erased from the map while this loop walks it. An object held by
    // 500 and 700 outlives 500, with 700's count unchanged.
    for (auto& [ulHandle, entry] : m_entries)
        entry.refsByPid.erase(unPid);
    std::erase_if(m_entries, [](const auto& item) { return item.second.refsByPid.empty(); });
    if (m_bJournaling)
        m_journal.Log("OpJournal: op=death, pid=%u\n", unPid);
}

void SharedResourceManager::ReportLeaks() {
    const CExclusiveLockScope lock(m_lock);
    for (auto& [ulHandle, entry] : m_entries) {
        LogWithLevel(LogLevel_Warning,
                     "SharedResourceManager: detected possible leak with type: %d id: 0x%" PRIx64
                     "\n",
                     static_cast<int>(entry.eType), ulHandle);
        // Lets go of the object at once but leaves the entry, so that the summary below can count
        // it.
        entry.pResource.reset();
    }
    if (!m_entries.empty()) {
        LogWithLevel(LogLevel_Warning, "SharedResourceManager: leak summary %zu items\n",
                     m_entries.size());
    }
    if (m_bJournaling)
        m_journal.Log("OpJournal: op=shutdown\n");
}

// The caller must hold m_lock, in either mode, and may use the pointer only while it does.
// pchOperation completes the log text, as in "Failed to unref shared resource 0x2a: does not
// exist".
SharedResourceManager::CSharedResourceEntry*
SharedResourceManager::Find(SharedTextureHandle_t ulHandle, const char* pchOperation) {
    if (const auto it = m_entries.find(ulHandle); it != m_entries.end())
        return &it->second;
    LogInfo("Failed to %s 0x%" PRIx64 ": does not exist\n", pchOperation, ulHandle);
    return nullptr;
}

void SharedResourceManager::Journal(const char* pchOperation, SharedTextureHandle_t ulHandle,
                                    uint32_t unPid) {
    if (m_bJournaling) {
        m_journal.Log("OpJournal: op=%s, handle=0x%" PRIx64 ", pid=%u\n", pchOperation, ulHandle,
                      unPid);
    }
}
