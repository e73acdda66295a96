/*
 * Maps queue handles to shared queue objects, in one map for writing and one for reading, and
 * forwards each call to the queue that it finds. Creating and connecting do their slow work before
 * they enter the queue under the map mutex. The other calls copy the shared pointer under that
 * mutex and use the queue after letting go, so a reader that waits holds up nobody else.
 */
#include "vrcommon/buffers/vrblockqueuemanager.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/buffers/blockqueue.h"
#include "vrcore/assert.h"

using namespace vr;

// The map comes by reference and is searched only under the lock. The returned copy keeps the
// queue alive even if another thread destroys its handle meanwhile.
std::shared_ptr<CBlockQueue> CVRBlockQueueManager::Find(const Queues& queues, Handle ulQueue) {
    const std::scoped_lock lock(m_mutex);
    const auto found = queues.find(ulQueue);
    return found != queues.end() ? found->second : nullptr;
}

EBlockQueueError CVRBlockQueueManager::CreateQueue(Handle* pulQueue, const char* pchPath,
                                                   uint32_t unDataSize, uint32_t unHeaderSize,
                                                   uint32_t unBlockCount, uint32_t unFlags) {
    if (!pulQueue || !pchPath)
        return BlockQueueError_InvalidArgument;
    const auto pQueue = std::make_shared<CBlockQueue>(pchPath, m_paths, m_properties);
    // The layout takes the header size first, whereas this method's parameters start with the data
    // size. Any error but BlockQueueError_None, which is zero, returns here with *pulQueue
    // unchanged and the queue in neither map.
    if (const auto eError =
            pQueue->Create(m_pPathsInternal, {unHeaderSize, unDataSize, unBlockCount}, unFlags)) {
        return eError;
    }

    *pulQueue = pQueue->GetMetaContainerHandle();
    const std::scoped_lock lock(m_mutex);
    m_writeQueues.emplace(*pulQueue, pQueue);
    // Both maps then share one object, so the same handle works for writing and reading.
    if (pQueue->IsCreatorReader())
        m_readQueues.emplace(*pulQueue, pQueue);
    return BlockQueueError_None;
}

EBlockQueueError CVRBlockQueueManager::ConnectQueue(Handle* pulQueue, const char* pchPath) {
    if (!pulQueue || !pchPath)
        return BlockQueueError_InvalidArgument;
    const CPathAccessor paths(&m_paths);
    // The server publishes the handle under the path, so an invalid container here means that no
    // such queue is known yet.
    const auto ulExistingQueue = paths.Get<Handle>(k_ulRootPathContainer, paths.ToHandle(pchPath));
    if (ulExistingQueue == k_ulInvalidPropertyContainer)
        return BlockQueueError_NotFound;

    // Held until the new queue is in the map: a second thread connecting to the same path waits
    // here and then finds it below. It is taken before m_mutex, and no method takes the two the
    // other way round. Being separate, it lets reads and writes on other queues go on during a
    // slow Connect.
    const std::scoped_lock connecting(m_connectMutex);
    // Repeated connections get the same handle and are not counted, so one DestroyQueue ends it
    // for all of them. A creator that also reads its queue is found here too.
    if (Find(m_readQueues, ulExistingQueue)) {
        *pulQueue = ulExistingQueue;
        return BlockQueueError_None;
    }
    const auto pQueue = std::make_shared<CBlockQueue>(pchPath, m_paths, m_properties);
    if (const EBlockQueueError eError = pQueue->Connect())
        return eError;
    VR_ASSERT(pQueue->GetMetaContainerHandle() == ulExistingQueue);

    *pulQueue = pQueue->GetMetaContainerHandle();
    const std::scoped_lock lock(m_mutex);
    m_readQueues.emplace(*pulQueue, pQueue);
    // The writer map gets the queue as well, so this process can also acquire write blocks through
    // the handle.
    if (pQueue->IsCreatorReader())
        m_writeQueues.emplace(*pulQueue, pQueue);
    return BlockQueueError_None;
}

EBlockQueueError CVRBlockQueueManager::DestroyQueue(Handle ulQueue) {
    std::unique_lock lock(m_mutex);
    // Extracting takes the entries out without destroying the queue. It goes when this function
    // returns, or later if another thread still holds a pointer from Find.
    const auto written = m_writeQueues.extract(ulQueue);
    const auto read = m_readQueues.extract(ulQueue);
    // A queue waits for its header's lock as it goes.
    lock.unlock();
    return written || read ? BlockQueueError_None : BlockQueueError_NotFound;
}

EBlockQueueError CVRBlockQueueManager::AcquireWriteBlock(Handle ulQueue, Handle* pulBlock,
                                                         void** ppData) {
    // The handle is checked before the pointers, so a call with both wrong reports the invalid
    // handle.
    const auto pQueue = Find(m_writeQueues, ulQueue);
    if (!pQueue)
        return BlockQueueError_InvalidHandle;
    if (!pulBlock || !ppData)
        return BlockQueueError_InvalidArgument;
    return pQueue->AcquireWriteBlock(pulBlock, ppData);
}

EBlockQueueError CVRBlockQueueManager::ReleaseWriteBlock(Handle ulQueue, Handle ulBlock) {
    const auto pQueue = Find(m_writeQueues, ulQueue);
    return pQueue ? pQueue->ReleaseWriteBlock(ulBlock) : BlockQueueError_InvalidHandle;
}

EBlockQueueError CVRBlockQueueManager::WaitAndAcquireReadBlock(Handle ulQueue, Handle* pulBlock,
                                                               const void** ppData,
                                                               EBlockQueueReadType eReadType,
                                                               uint32_t unTimeoutMs) {
    const auto pQueue = Find(m_readQueues, ulQueue);
    if (!pQueue)
        return BlockQueueError_InvalidHandle;
    if (!pulBlock || !ppData)
        return BlockQueueError_InvalidArgument;
    return pQueue->AcquireReadBlock(pulBlock, ppData, eReadType, unTimeoutMs);
}

EBlockQueueError CVRBlockQueueManager::AcquireReadBlock(Handle ulQueue, Handle* pulBlock,
                                                        const void** ppData,
                                                        EBlockQueueReadType eReadType) {
    // A timeout of zero turns the waiting form into one that asks for no wait.
    return WaitAndAcquireReadBlock(ulQueue, pulBlock, ppData, eReadType, 0);
}

EBlockQueueError CVRBlockQueueManager::ReleaseReadBlock(Handle ulQueue, Handle ulBlock) {
    const auto pQueue = Find(m_readQueues, ulQueue);
    return pQueue ? pQueue->ReleaseReadBlock(ulBlock) : BlockQueueError_InvalidHandle;
}

EBlockQueueError CVRBlockQueueManager::QueueHasReader(Handle ulQueue, bool* pbHasReader) {
    // Looks among the written queues only: a handle that was merely connected for reading gives
    // BlockQueueError_InvalidHandle, even while it can be read.
    const auto pQueue = Find(m_writeQueues, ulQueue);
    if (!pQueue)
        return BlockQueueError_InvalidHandle;
    if (!pbHasReader)
        return BlockQueueError_InvalidArgument;
    *pbHasReader = pQueue->HasReader();
    return BlockQueueError_None;
}
