#pragma once

#include "tandril/blockqueue.h"
#include "tandril/internal/pathsinternal.h"
#include "tandril/internal/propertiesinternal.h"

#include <map>
#include <memory>
#include <mutex>

class CBlockQueue;

/// The block queues that this process writes and reads. For any thread.
///
/// Only the server can create queues. It publishes each one's handle under the queue's path in the
/// root path container, where up to eight readers find it.
class CVRBlockQueueManager final : public vr::IVRBlockQueue {
public:
    using Handle = vr::PropertyContainerHandle_t;

    /// pPathsInternal is null outside the server. All three must outlive this object.
    CVRBlockQueueManager(vr::IVRPropertiesInternal& properties, vr::IVRPaths& paths,
                         vr::IVRPathsInternal* pPathsInternal)
        : m_properties(properties), m_paths(paths), m_pPathsInternal(pPathsInternal) {}

    vr::EBlockQueueError CreateQueue(Handle* pulQueue, const char* pchPath, uint32_t unDataSize,
                                     uint32_t unHeaderSize, uint32_t unBlockCount,
                                     uint32_t unFlags) override;
    vr::EBlockQueueError ConnectQueue(Handle* pulQueue, const char* pchPath) override;
    vr::EBlockQueueError DestroyQueue(Handle ulQueue) override;
    vr::EBlockQueueError AcquireWriteBlock(Handle ulQueue, Handle* pulBlock,
                                           void** ppData) override;
    vr::EBlockQueueError ReleaseWriteBlock(Handle ulQueue, Handle ulBlock) override;
    vr::EBlockQueueError WaitAndAcquireReadBlock(Handle ulQueue, Handle* pulBlock,
                                                 const void** ppData,
                                                 vr::EBlockQueueReadType eReadType,
                                                 uint32_t unTimeoutMs) override;
    vr::EBlockQueueError AcquireReadBlock(Handle ulQueue, Handle* pulBlock, const void** ppData,
                                          vr::EBlockQueueReadType eReadType) override;
    vr::EBlockQueueError ReleaseReadBlock(Handle ulQueue, Handle ulBlock) override;
    vr::EBlockQueueError QueueHasReader(Handle ulQueue, bool* pbHasReader) override;

private:
    /// Shared, so that a queue outlives a wait on it.
    using Queues = std::map<Handle, std::shared_ptr<CBlockQueue>>;

    std::shared_ptr<CBlockQueue> Find(const Queues& queues, Handle ulQueue);

    vr::IVRPropertiesInternal& m_properties;
    vr::IVRPaths& m_paths;
    vr::IVRPathsInternal* const m_pPathsInternal;

    std::mutex m_connectMutex; ///< Two threads that connect to one queue make one reader.
    std::mutex m_mutex;        ///< Guards the maps.
    Queues m_writeQueues;
    Queues m_readQueues;
};
