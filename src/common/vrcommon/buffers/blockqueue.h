#pragma once

#include "tandril/internal/pathsinternal.h"
#include "tandril/internal/propertiesinternal.h"
#include "vrcommon/buffers/blockqueueheader.h"
#include "vrcore/ipc/sharedblock.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

/// The sizes of a queue's blocks. Each block is its property area followed by its data.
struct BlockQueueShape_t {
    uint32_t unHeaderSize = 0;
    uint32_t unDataSize = 0;
    uint32_t unBlockCount = 0;

    uint64_t Stride() const { return uint64_t{unHeaderSize} + unDataSize; }
    uint64_t TotalSize() const { return Stride() * unBlockCount; }
};

/// This process's end of one block queue. Once created or connected, for any thread.
///
/// A process stopped while it holds the header's lock keeps it; the header's take waits for that
/// once, and while it lasts nothing is changed on the copy that the take gives instead: no block is
/// available, a release fails with BlockQueueError_InternalFailure and keeps its block for a later
/// one, and a connect fails with the same error.
class CBlockQueue {
public:
    using Handle = vr::PropertyContainerHandle_t;

    CBlockQueue(std::string sPath, vr::IVRPaths& paths, vr::IVRPropertiesInternal& properties)
        : m_sPath(std::move(sPath)), m_paths(paths), m_properties(properties) {}

    /// Gives back the blocks that are still held, and the reader's place.
    ~CBlockQueue();

    /// Call one of these, once; after a failure only the destructor is left.
    vr::EBlockQueueError Create(vr::IVRPathsInternal* pPathsInternal, BlockQueueShape_t shape,
                                uint32_t unFlags);
    vr::EBlockQueueError Connect();

    Handle GetMetaContainerHandle() const { return m_ulQueue; }
    bool IsCreatorReader() const { return m_unFlags & vr::BlockQueueFlag_CreatorIsReader; }
    bool HasReader() const { return m_header.Lock()->unReaderCount != 0; }

    vr::EBlockQueueError AcquireWriteBlock(Handle* pulBlock, void** ppData);
    vr::EBlockQueueError ReleaseWriteBlock(Handle ulBlock);

    vr::EBlockQueueError AcquireReadBlock(Handle* pulBlock, const void** ppData,
                                          vr::EBlockQueueReadType eReadType, uint32_t unTimeoutMs);
    vr::EBlockQueueError ReleaseReadBlock(Handle ulBlock);

private:
    bool OpenHeader();
    std::unique_ptr<IPC::ISharedMem> OpenBlocks(bool* pbCreated) const;
    std::string GetReadEventName(uint32_t unReaderId) const;
    vr::EBlockQueueError AddReader(BlockQueueHeader_t& header);
    vr::EBlockQueueError CreateObjects();
    void RefreshReaderEvents(BlockQueueHeader_t& header);

    std::byte* GetPropertyArea(uint32_t unBlockIndex) const;
    std::optional<int32_t> ReadBlockId(uint32_t unBlockIndex) const;
    std::optional<uint32_t> ChooseReadBlock(const BlockQueueHeader_t& header,
                                            vr::EBlockQueueReadType eReadType) const;
    vr::EBlockQueueError TryAcquireReadBlock(Handle* pulBlock, const void** ppData,
                                             vr::EBlockQueueReadType eReadType);
    void DropReference(uint32_t unBlockIndex);

    const std::string m_sPath;
    vr::IVRPaths& m_paths;
    vr::IVRPropertiesInternal& m_properties;

    CSharedBlock<BlockQueueHeader_t> m_header;
    std::unique_ptr<IPC::ISharedMem> m_pBlocks;
    BlockQueueShape_t m_shape; ///< As checked when the queue was opened.
    Handle m_ulQueue = vr::k_ulInvalidPropertyContainer;
    uint32_t m_unFlags = 0;
    bool m_bIsCreator = false;
    vr::PathHandle_t m_ulBlockIdPath = vr::k_ulInvalidPathHandle;
    uint32_t m_unReaderId = 0;
    std::unique_ptr<IPC::IEvent> m_pReadEvent; ///< Null unless this end is a reader.

    std::mutex m_mutex; ///< Guards all below. Taken before the header's lock.
    uint32_t m_unLastReadSequence = 0;
    uint32_t m_unSeenReaderGeneration = 0;
    std::map<uint32_t, std::unique_ptr<IPC::IEvent>> m_eventsByReader;
    std::map<Handle, uint32_t> m_writeBlocks; ///< The held blocks' indices.
    std::map<Handle, uint32_t> m_readBlocks;
};
