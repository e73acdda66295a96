#pragma once

#include "tandril/handles.h"

#include <cstdint>

namespace vr {

enum EBlockQueueError : int32_t {
    BlockQueueError_None = 0,
    BlockQueueError_AlreadyExists = 1,
    BlockQueueError_NotFound = 2,
    BlockQueueError_NoBlockAvailable = 3,
    BlockQueueError_InvalidHandle = 4,
    BlockQueueError_InvalidArgument = 5,
    BlockQueueError_InternalFailure = 7,
    BlockQueueError_AlreadyOpen = 8,
    BlockQueueError_CreationNotAvailable = 9,
    BlockQueueError_TooManyReaders = 10,
};

enum EBlockQueueReadType : int32_t {
    BlockQueueRead_Newest = 0,
    BlockQueueRead_NewestUnread = 1, ///< The newest block, unless this reader has had it.
    BlockQueueRead_Next = 2,         ///< The oldest block that is newer than the one read last.
};

enum EBlockQueueFlags : uint32_t {
    BlockQueueFlag_CreatorIsReader = 1, ///< Those who connect may write.
};

/// Large blocks passed between processes without copies. The handles of a queue and of an acquired
/// block are also their property containers.
class IVRBlockQueue {
public:
    /// `unHeaderSize` is the room for each block's properties; `unFlags` are `EBlockQueueFlags`.
    virtual EBlockQueueError CreateQueue(PropertyContainerHandle_t* pulQueue, const char* pchPath,
                                         uint32_t unDataSize, uint32_t unHeaderSize,
                                         uint32_t unBlockCount, uint32_t unFlags) = 0;
    virtual EBlockQueueError ConnectQueue(PropertyContainerHandle_t* pulQueue,
                                          const char* pchPath) = 0;
    virtual EBlockQueueError DestroyQueue(PropertyContainerHandle_t ulQueue) = 0;

    virtual EBlockQueueError AcquireWriteBlock(PropertyContainerHandle_t ulQueue,
                                               PropertyContainerHandle_t* pulBlock,
                                               void** ppData) = 0;
    /// Publishes the block.
    virtual EBlockQueueError ReleaseWriteBlock(PropertyContainerHandle_t ulQueue,
                                               PropertyContainerHandle_t ulBlock) = 0;

    virtual EBlockQueueError WaitAndAcquireReadBlock(PropertyContainerHandle_t ulQueue,
                                                     PropertyContainerHandle_t* pulBlock,
                                                     const void** ppData,
                                                     EBlockQueueReadType eReadType,
                                                     uint32_t unTimeoutMs) = 0;
    virtual EBlockQueueError AcquireReadBlock(PropertyContainerHandle_t ulQueue,
                                              PropertyContainerHandle_t* pulBlock,
                                              const void** ppData,
                                              EBlockQueueReadType eReadType) = 0;
    virtual EBlockQueueError ReleaseReadBlock(PropertyContainerHandle_t ulQueue,
                                              PropertyContainerHandle_t ulBlock) = 0;

    virtual EBlockQueueError QueueHasReader(PropertyContainerHandle_t ulQueue,
                                            bool* pbHasReader) = 0;

protected:
    ~IVRBlockQueue() = default;
};

/// Of each queue, a uint64 set by its creator: the bytes of data that each block holds, so that a
/// reader can check the sizes that a writer claims.
inline constexpr char k_pchBlockQueueDataSizePath[] = "/block_data_size";

inline constexpr char IVRBlockQueue_Version[] = "IVRBlockQueue_005";

} // namespace vr
