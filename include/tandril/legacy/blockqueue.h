#pragma once

#include "tandril/blockqueue.h"

// The earlier versions of IVRBlockQueue differ only in which operations they have. Each template
// below appends some to the table of its Base.
namespace vr {

class IVRQueueOpening {
public:
    /// Without flags.
    virtual EBlockQueueError CreateQueue(PropertyContainerHandle_t* pulQueue, const char* pchPath,
                                         uint32_t unDataSize, uint32_t unHeaderSize,
                                         uint32_t unBlockCount) = 0;
    virtual EBlockQueueError ConnectQueue(PropertyContainerHandle_t* pulQueue,
                                          const char* pchPath) = 0;

protected:
    ~IVRQueueOpening() = default;
};

template <class Base>
struct IVRQueueDestroying : Base {
    virtual EBlockQueueError DestroyQueue(PropertyContainerHandle_t ulQueue) = 0;
};

template <class Base>
struct IVRQueueWriting : Base {
    virtual EBlockQueueError AcquireWriteBlock(PropertyContainerHandle_t ulQueue,
                                               PropertyContainerHandle_t* pulBlock,
                                               void** ppData) = 0;
    virtual EBlockQueueError ReleaseWriteBlock(PropertyContainerHandle_t ulQueue,
                                               PropertyContainerHandle_t ulBlock) = 0;
};

template <class Base>
struct IVRQueueWaiting : Base {
    virtual EBlockQueueError WaitAndAcquireReadBlock(PropertyContainerHandle_t ulQueue,
                                                     PropertyContainerHandle_t* pulBlock,
                                                     const void** ppData,
                                                     EBlockQueueReadType eReadType,
                                                     uint32_t unTimeoutMs) = 0;
};

template <class Base>
struct IVRQueueReading : Base {
    virtual EBlockQueueError AcquireReadBlock(PropertyContainerHandle_t ulQueue,
                                              PropertyContainerHandle_t* pulBlock,
                                              const void** ppData,
                                              EBlockQueueReadType eReadType) = 0;
    virtual EBlockQueueError ReleaseReadBlock(PropertyContainerHandle_t ulQueue,
                                              PropertyContainerHandle_t ulBlock) = 0;
};

template <class Base>
struct IVRQueueAsking : Base {
    virtual EBlockQueueError QueueHasReader(PropertyContainerHandle_t ulQueue,
                                            bool* pbHasReader) = 0;
};

using IVRBlockQueue_001 = IVRQueueReading<IVRQueueWriting<IVRQueueOpening>>;
using IVRBlockQueue_002 = IVRQueueReading<IVRQueueWaiting<IVRQueueWriting<IVRQueueOpening>>>;
using IVRBlockQueue_003 = IVRQueueAsking<IVRBlockQueue_002>;
using IVRBlockQueue_004 = IVRQueueAsking<
    IVRQueueReading<IVRQueueWaiting<IVRQueueWriting<IVRQueueDestroying<IVRQueueOpening>>>>>;

inline constexpr char IVRBlockQueue_001_Version[] = "IVRBlockQueue_001";
inline constexpr char IVRBlockQueue_002_Version[] = "IVRBlockQueue_002";
inline constexpr char IVRBlockQueue_003_Version[] = "IVRBlockQueue_003";
inline constexpr char IVRBlockQueue_004_Version[] = "IVRBlockQueue_004";

} // namespace vr
