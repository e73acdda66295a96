#pragma once

#include "tandril/handles.h"
#include "vrcore/processlog.h"
#include "vrcore/readerwriterlock.h"

#include <map>
#include <memory>

enum class ESharedResourceType : uint32_t { Image = 1, Semaphore = 2, Buffer = 3 };

/// The GPU objects that the compositor has made for other processes, by their shared handles. Each
/// lives until no process has a reference to it. Any thread may call; every failure is logged.
class SharedResourceManager {
public:
    ~SharedResourceManager() { m_journal.Shutdown(); }

    /// Opens the log that, with journaling, gets a line for each operation.
    bool Init(bool bJournaling);

    /// The creator has a reference from now on, so its first Ref adds none. pResource owns the
    /// object, and may be let go of on any thread.
    bool Insert(uint32_t unPid, vr::SharedTextureHandle_t ulHandle, ESharedResourceType eType,
                std::shared_ptr<void> pResource);
    bool Ref(uint32_t unPid, vr::SharedTextureHandle_t ulHandle);

    /// Refused for a process that has no reference.
    bool Unref(uint32_t unPid, vr::SharedTextureHandle_t ulHandle);

    /// What another process needs besides the handle to open the object: here always 0.
    bool PrepareForIpc(vr::SharedTextureHandle_t ulHandle, uint64_t& ulValue);

    void ProcessDied(uint32_t unPid);

    /// Logs what is left and frees it, for the device is about to go.
    void ReportLeaks();

private:
    struct CSharedResourceEntry {
        ESharedResourceType eType{};
        std::shared_ptr<void> pResource;

        std::mutex mutex;                       ///< For those that hold the manager's lock shared.
        std::map<uint32_t, uint32_t> refsByPid; ///< No count is 0.
        std::optional<uint32_t> unOwnerWithRefPending;
    };

    /// Logs that the operation fails when there is none.
    CSharedResourceEntry* Find(vr::SharedTextureHandle_t ulHandle, const char* pchOperation);
    void Journal(const char* pchOperation, vr::SharedTextureHandle_t ulHandle, uint32_t unPid);

    CVRLog m_journal;
    bool m_bJournaling = false;
    CReaderWriterLock m_lock;
    std::map<vr::SharedTextureHandle_t, CSharedResourceEntry> m_entries;
};
