#pragma once

#include "gpu/sharing/sharedrecord.h"
#include "os/repeatedproblems.h"
#include "os/sharedmemory.h"

#include <memory>
#include <mutex>

namespace gpu {

class CMemoryBroker;

/// This process's hold on a shared handle.
class CSharedObject {
public:
    /// Gives null, and a log line, on failure. A fence has no memory.
    static std::shared_ptr<CSharedObject> Create(const SharedDescription_t& description,
                                                 os::CFileDescriptor memory);
    /// Gives null on failure, which is reported to the problems of the handle: a program may ask
    /// for a handle in every frame after its holder has gone.
    static std::shared_ptr<CSharedObject> Open(SharedHandle_t hShared, ESharedKind eKind,
                                               os::CRepeatedProblems& problems);
    ~CSharedObject();

    SharedHandle_t GetHandle() const { return m_hShared; }

    /// Another process wrote it, so it is checked like a caller's description.
    const SharedDescription_t& GetDescription() const { return m_description; }
    SyncState_t& GetSync() const { return GetRecord().sync; }
    os::CFileDescriptor CopyMemory() const;

    /// What this process wrote into the mutex's owner word, and the key it holds: a record that
    /// another process cut short is made anew with them. Dropped only by the owner that it names.
    void KeepMutexHold(uint64_t ulOwner, uint64_t ulKey);
    void DropMutexHold(uint64_t ulOwner);
    /// The value that this process last gave the fence, which a record made anew reaches again:
    /// a fence's values only rise.
    void KeepFenceValue(uint64_t ulValue) { m_ulFenceValue = ulValue; }

private:
    struct MutexHold_t {
        uint64_t ulOwner = SyncState_t::k_ulFree;
        uint64_t ulKey = 0;
    };

    CSharedObject(SharedHandle_t hShared, os::CSharedMemory record);
    SharedRecord_t& GetRecord() const { return *static_cast<SharedRecord_t*>(m_record.Data()); }

    /// Offers this memory, or without one fetches it from another holder first.
    bool OfferMemory(os::CFileDescriptor memory);

    /// Once the object is whole, so that a record that another process cut short is written again.
    void KeepRecord();
    /// In the process that makes the record anew, on the block watcher's thread.
    void Remake(SharedRecord_t& record) const;
    /// In each holder once the record is whole again, on the block watcher's thread.
    void Republish(SharedRecord_t& record) const;

    const SharedHandle_t m_hShared;
    os::CSharedMemory m_record;
    const SharedDescription_t m_description;
    std::shared_ptr<CMemoryBroker> m_pBroker; ///< Set while the memory is offered.
    mutable std::mutex m_holdMutex;
    MutexHold_t m_hold;
    std::atomic<uint64_t> m_ulFenceValue = 0;
};

} // namespace gpu
