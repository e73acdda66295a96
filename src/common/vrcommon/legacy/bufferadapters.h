#pragma once

#include "tandril/legacy/blockqueue.h"
#include "tandril/legacy/iobuffer.h"
#include "vrcommon/legacy/versionadapter.h"

class CVRIOBuffer_001 final : public CVersionAdapter<vr::IVRIOBuffer_001, vr::IVRIOBuffer> {
public:
    using Error = vr::EIOBufferError;
    using Handle = vr::IOBufferHandle_t;
    using CVersionAdapter::CVersionAdapter;

    Error Open(const char* pchPath, vr::EIOBufferMode eMode, uint32_t unElementSize,
               uint32_t unElementCount, Handle* pulBuffer) override {
        return m_target.Open(pchPath, eMode, unElementSize, unElementCount, pulBuffer);
    }
    Error Close(Handle ulBuffer) override { return m_target.Close(ulBuffer); }
    Error Read(Handle ulBuffer, void* pDestination, uint32_t unSize,
               uint32_t* punBytesRead) override {
        return m_target.Read(ulBuffer, pDestination, unSize, punBytesRead);
    }
    Error Write(Handle ulBuffer, const void* pSource, uint32_t unSize) override {
        return m_target.Write(ulBuffer, pSource, unSize);
    }
    vr::PropertyContainerHandle_t GetPropertyContainer(Handle ulBuffer) override {
        return m_target.GetPropertyContainer(ulBuffer);
    }
};

template <class Interface>
class CEarlierBlockQueue final : public CVersionAdapter<Interface, vr::IVRBlockQueue> {
public:
    using Error = vr::EBlockQueueError;
    using Handle = vr::PropertyContainerHandle_t;
    using CEarlierBlockQueue::CVersionAdapter::CVersionAdapter;

    Error CreateQueue(Handle* pulQueue, const char* pchPath, uint32_t unDataSize,
                      uint32_t unHeaderSize, uint32_t unBlockCount) {
        return m_target.CreateQueue(pulQueue, pchPath, unDataSize, unHeaderSize, unBlockCount, 0);
    }
    Error ConnectQueue(Handle* pulQueue, const char* pchPath) {
        return m_target.ConnectQueue(pulQueue, pchPath);
    }
    Error DestroyQueue(Handle ulQueue) { return m_target.DestroyQueue(ulQueue); }
    Error AcquireWriteBlock(Handle ulQueue, Handle* pulBlock, void** ppData) {
        return m_target.AcquireWriteBlock(ulQueue, pulBlock, ppData);
    }
    Error ReleaseWriteBlock(Handle ulQueue, Handle ulBlock) {
        return m_target.ReleaseWriteBlock(ulQueue, ulBlock);
    }
    Error WaitAndAcquireReadBlock(Handle ulQueue, Handle* pulBlock, const void** ppData,
                                  vr::EBlockQueueReadType eReadType, uint32_t unTimeoutMs) {
        return m_target.WaitAndAcquireReadBlock(ulQueue, pulBlock, ppData, eReadType, unTimeoutMs);
    }
    Error AcquireReadBlock(Handle ulQueue, Handle* pulBlock, const void** ppData,
                           vr::EBlockQueueReadType eReadType) {
        return m_target.AcquireReadBlock(ulQueue, pulBlock, ppData, eReadType);
    }
    Error ReleaseReadBlock(Handle ulQueue, Handle ulBlock) {
        return m_target.ReleaseReadBlock(ulQueue, ulBlock);
    }
    Error QueueHasReader(Handle ulQueue, bool* pbHasReader) {
        return m_target.QueueHasReader(ulQueue, pbHasReader);
    }

private:
    using CEarlierBlockQueue::CVersionAdapter::m_target;
};

using CVRBlockQueue_001 = CEarlierBlockQueue<vr::IVRBlockQueue_001>;
using CVRBlockQueue_002 = CEarlierBlockQueue<vr::IVRBlockQueue_002>;
using CVRBlockQueue_003 = CEarlierBlockQueue<vr::IVRBlockQueue_003>;
using CVRBlockQueue_004 = CEarlierBlockQueue<vr::IVRBlockQueue_004>;
