#pragma once

#include "gpu/sharing/sharedrecord.h"
#include "os/repeatedproblems.h"
#include "os/sharedmemory.h"

#include <memory>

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

private:
    CSharedObject(SharedHandle_t hShared, os::CSharedMemory record);
    SharedRecord_t& GetRecord() const { return *static_cast<SharedRecord_t*>(m_record.Data()); }

    /// Offers this memory, or without one fetches it from another holder first.
    bool OfferMemory(os::CFileDescriptor memory);

    const SharedHandle_t m_hShared;
    os::CSharedMemory m_record;
    const SharedDescription_t m_description;
    std::shared_ptr<CMemoryBroker> m_pBroker; ///< Set while the memory is offered.
};

} // namespace gpu
