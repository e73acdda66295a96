/*
 * Passes fixed-size blocks from a writer to up to eight readers through named shared memory, with
 * a property container at the front of each block. Create or Connect opens a header and the blocks
 * that go with it, and an end that reads also enters itself and an event there. Releasing a
 * written block makes it the newest and sets the readers' events; a read picks a block by sequence
 * number and holds a reference until its release. The header's lock guards references, sequence
 * numbers and the reader list, while a block's contents are used outside it, under the reference
 * alone.
 */
#include "vrcommon/buffers/blockqueue.h"

#include "os/process.h"
#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/log.h"

#include <atomic>

using namespace vr;

namespace {

constexpr uint32_t k_unBlockAlignment = 16;
std::atomic<uint32_t> g_unNextQueueNumber = 1;

// Create checks the shape both as given and as rounded: a header of 10 bytes would round to 16 and
// pass only the second check. The block limit keeps indices inside vecBlocks, and the 64-bit total
// keeps the cast in OpenBlocks from cutting the size.
bool IsValid(const BlockQueueShape_t& shape) {
    return shape.unDataSize != 0 && shape.unHeaderSize >= k_unBlockAlignment &&
           shape.unBlockCount != 0 && shape.unBlockCount <= BlockQueueHeader_t::k_unMaxBlocks &&
           shape.TotalSize() <= UINT32_MAX;
}

/// A size that is too large comes out as 0, which no valid shape has.
uint32_t Align(uint32_t unSize) {
    // Rounds up to a multiple of 16, so 1000 becomes 1008 and 1008 stays. Near the top of the
    // range the sum wraps to below 16, and the division makes that 0.
    return (unSize + k_unBlockAlignment - 1) / k_unBlockAlignment * k_unBlockAlignment;
}

// Rounds up, so that 0.4 ms left is waited for as 1 ms; a wait of 0 would make AcquireReadBlock
// give up before its deadline.
uint32_t RemainingMilliseconds(os::CDeadline deadline) {
    return deadline.IsNever()
               ? IPC::k_unWaitForever
               : std::chrono::ceil<std::chrono::milliseconds>(deadline.Remaining()).count();
}

} // namespace

CBlockQueue::~CBlockQueue() {
    for (const auto* pHeld : {&m_writeBlocks, &m_readBlocks}) {
        for (const auto& [ulBlock, unBlockIndex] : *pHeld) {
            // The container goes before the reference, since a writer may take a block without
            // references at once and start a new container in it.
            m_properties.ReleaseFixedSizeContainer(ulBlock);
            DropReference(unBlockIndex);
        }
    }
    // Removing the entry raises the generation, which makes a writer bring its events up to date
    // at its next release.
    if (m_pReadEvent) {
        m_header.Lock()->RemoveReadersIf(
            [this](const auto& reader) { return reader.unReaderId == m_unReaderId; });
    }
    if (m_bIsCreator)
        m_properties.DestroySharedContainer(m_ulQueue);
}

bool CBlockQueue::OpenHeader() {
    m_ulBlockIdPath = CPathAccessor(&m_paths).ToHandle("/block_id");
    const std::string sName = "BlockQueueHeader_" + m_sPath;
    const std::string sMutexName = "BlockQueueHeaderMutex_" + m_sPath;
    return m_ulBlockIdPath != k_ulInvalidPathHandle &&
           m_header.Init({.sName = sName, .sMutexName = sMutexName, .bLeaf = true});
}

// CreateObjects accepts the memory only if pbCreated reports it as new, Connect only if it was
// there already.
std::unique_ptr<IPC::ISharedMem> CBlockQueue::OpenBlocks(bool* pbCreated) const {
    return CreateNamespacedSharedMemory(m_sPath + "/blocks",
                                        static_cast<uint32_t>(m_shape.TotalSize()),
                                        IPC::ESharedMemAccess::ReadWrite, pbCreated);
}

// Reader and writer build the same name from the id in the header: path /q and id 3 give
// /q/read_3.
std::string CBlockQueue::GetReadEventName(uint32_t unReaderId) const {
    return m_sPath + "/read_" + std::to_string(unReaderId);
}

/// The limit, the id, the event and the entry are settled under one hold of the header's lock, so
/// that a writer never sees the new generation without the new reader.
EBlockQueueError CBlockQueue::AddReader(BlockQueueHeader_t& header) {
    // Processes that ended without running the destructor leave their entries behind, which would
    // otherwise use up the places.
    header.RemoveReadersIf(
        [](const auto& reader) { return !os::IsProcessRunning(reader.unProcessId); });
    const size_t unPlace = header.Readers().size();
    if (unPlace == BlockQueueHeader_t::k_unMaxReaders)
        return BlockQueueError_TooManyReaders;

    // The generation serves as the id and then grows: in a new queue the first reader gets 1 and
    // leaves 2. The number is spent even if the event fails below.
    m_unReaderId = header.unReaderGeneration++;
    bool bCreated = false;
    auto pEvent = CreateNamespacedEvent(GetReadEventName(m_unReaderId), false, false, &bCreated);
    // An event that was already there may have another holder, so only a newly made one is
    // accepted.
    if (!bCreated)
        return pEvent && m_bIsCreator ? BlockQueueError_AlreadyExists
                                      : BlockQueueError_InternalFailure;
    m_pReadEvent = std::move(pEvent);
    header.readers[unPlace] = {os::GetCurrentProcessId(), m_unReaderId};
    ++header.unReaderCount;
    return BlockQueueError_None;
}

EBlockQueueError CBlockQueue::Create(IVRPathsInternal* pPathsInternal, BlockQueueShape_t shape,
                                     uint32_t unFlags) {
    m_shape = {Align(shape.unHeaderSize), Align(shape.unDataSize), shape.unBlockCount};
    m_unFlags = unFlags;
    if (!IsValid(shape) || !IsValid(m_shape))
        return BlockQueueError_InvalidArgument;
    if (!pPathsInternal)
        return BlockQueueError_CreationNotAvailable;
    const PathHandle_t ulPath = CPathAccessor(&m_paths).ToHandle(m_sPath);
    if (ulPath == k_ulInvalidPathHandle)
        return BlockQueueError_InvalidArgument;

    m_ulQueue = MakeContainerHandle(ContainerKind_BlockQueue, g_unNextQueueNumber++);
    // Kept from the result, so that after a failure the destructor does not destroy a container
    // that this end did not make.
    m_bIsCreator = m_properties.CreateSharedContainer(m_ulQueue) == TrackedProp_Success;
    if (!m_bIsCreator || !OpenHeader())
        return BlockQueueError_InternalFailure;
    if (const EBlockQueueError eError = CreateObjects())
        return eError;

    // The rounded data size is set before the alias, so whoever finds the queue by its path finds
    // the size too.
    if (CPathAccessor(&m_paths).Set<uint64_t>(m_ulQueue, k_pchBlockQueueDataSizePath,
                                              m_shape.unDataSize))
        return BlockQueueError_InternalFailure;
    // Last, and outside the header's lock: this posts an event, on which readers may connect.
    if (pPathsInternal->SetAliasPath(ulPath, k_ulRootPathContainer, m_ulQueue))
        return BlockQueueError_InternalFailure;
    return BlockQueueError_None;
}

EBlockQueueError CBlockQueue::CreateObjects() {
    // One hold covers the check, the making of the blocks and the filling of the header, so a
    // connecting end does not see a header that is half written.
    const auto header = m_header.Lock();
    if (!header.IsHeld())
        return BlockQueueError_InternalFailure;
    if (header->ulQueue != k_ulInvalidPropertyContainer)
        return BlockQueueError_AlreadyExists;
    bool bCreated = false;
    m_pBlocks = OpenBlocks(&bCreated);
    if (!bCreated)
        return m_pBlocks ? BlockQueueError_AlreadyExists : BlockQueueError_InternalFailure;

    *header = {.ulQueue = m_ulQueue,
               .unBlockHeaderSize = m_shape.unHeaderSize,
               .unBlockDataSize = m_shape.unDataSize,
               .unBlockCount = m_shape.unBlockCount,
               .unNewestBlock = BlockQueueHeader_t::k_unNoBlock,
               .unReaderGeneration = 1,
               .unFlags = m_unFlags,
               .unBlocksInUse = m_shape.unBlockCount};
    return IsCreatorReader() ? AddReader(*header) : BlockQueueError_None;
}

EBlockQueueError CBlockQueue::Connect() {
    if (!OpenHeader())
        return BlockQueueError_InternalFailure;

    const auto header = m_header.Lock();
    if (!header.IsHeld())
        return BlockQueueError_InternalFailure;
    // Offsets and index limits come from this copy after the check, so a later change to the
    // shared header cannot move them.
    m_shape = {header->unBlockHeaderSize, header->unBlockDataSize, header->unBlockCount};
    m_ulQueue = header->ulQueue;
    m_unFlags = header->unFlags;
    if (m_shape.unBlockCount == 0)
        return BlockQueueError_NotFound;
    if (!IsValid(m_shape))
        return BlockQueueError_InternalFailure;

    bool bCreated = false;
    m_pBlocks = OpenBlocks(&bCreated);
    // Newly made blocks mean that the queue's own are gone and only its header was left.
    if (!m_pBlocks || bCreated)
        return BlockQueueError_InternalFailure;
    return AddReader(*header);
}

std::byte* CBlockQueue::GetPropertyArea(uint32_t unBlockIndex) const {
    // Stride is 64-bit, so the product does not wrap. With 64 bytes of header and 1008 of data,
    // block 2 starts at 2144 and its data at 2208.
    return static_cast<std::byte*>(m_pBlocks->GetPointer()) + unBlockIndex * m_shape.Stride();
}

// Takes the header's lock itself, and both release methods call it with that lock held, so it
// depends on a lock that the same thread can take again.
void CBlockQueue::DropReference(uint32_t unBlockIndex) {
    const auto data = m_header.Lock();
    // The block then stays out of the writer's choice, as one that a dead reader held.
    if (!data.IsHeld())
        return;
    // Every reader writes the header, so one that scribbles on it can leave a held block at 0.
    uint32_t& unReferences = data->vecBlocks[unBlockIndex].unReferences;
    // Going below 0 would wrap to UINT32_MAX, and the block would not be chosen for writing again.
    if (unReferences == 0) {
        LogWithLevel(LogLevel_Warning, "Block %u of queue %s was given back more often than taken",
                     unBlockIndex, m_sPath.c_str());
        return;
    }
    --unReferences;
}

/// Nothing for a block that was never written.
std::optional<int32_t> CBlockQueue::ReadBlockId(uint32_t unBlockIndex) const {
    Handle ulBlock;
    if (m_properties.AttachFixedSizeContainer(&ulBlock, GetPropertyArea(unBlockIndex),
                                              m_shape.unHeaderSize)) {
        return std::nullopt;
    }
    const auto nBlockId = CPathAccessor(&m_paths).TryGet<int32_t>(ulBlock, m_ulBlockIdPath);
    m_properties.ReleaseFixedSizeContainer(ulBlock);
    return nBlockId;
}

EBlockQueueError CBlockQueue::AcquireWriteBlock(Handle* pulBlock, void** ppData) {
    const std::scoped_lock lock(m_mutex);
    std::optional<uint32_t> unIndex;
    {
        const auto header = m_header.Lock();
        if (!header.IsHeld())
            return BlockQueueError_NoBlockAvailable;
        // The newest block is passed over, as the queue holds a reference to it. A sequence of 0
        // counts as oldest: of free blocks at 4, 0 and 3, the one at 0 is taken.
        unIndex = header->FindOldest(m_shape.unBlockCount,
                                     [](const auto& block) { return block.unReferences == 0; });
        if (!unIndex)
            return BlockQueueError_NoBlockAvailable;
        // Without its sequence number, no reader that has fallen behind can choose it.
        header->vecBlocks[*unIndex] = {.unReferences = 1, .unSequence = 0};
    }

    // The id is the one property that stays with a block from one write to the next.
    const std::optional<int32_t> nBlockId = ReadBlockId(*unIndex);
    std::byte* pArea = GetPropertyArea(*unIndex);
    // The new container replaces the one that ReadBlockId looked at, so the id has to be read
    // before this. The reference taken above keeps other writers off the area without the header's
    // lock.
    if (m_properties.CreateFixedSizeContainer(pulBlock, pArea, m_shape.unHeaderSize)) {
        DropReference(*unIndex);
        return BlockQueueError_InternalFailure;
    }
    if (nBlockId)
        CPathAccessor(&m_paths).Set(*pulBlock, m_ulBlockIdPath, *nBlockId);

    m_writeBlocks.emplace(*pulBlock, *unIndex);
    *ppData = pArea + m_shape.unHeaderSize;
    return BlockQueueError_None;
}

EBlockQueueError CBlockQueue::ReleaseWriteBlock(Handle ulBlock) {
    const std::scoped_lock lock(m_mutex);
    if (!m_writeBlocks.contains(ulBlock))
        return BlockQueueError_InvalidHandle;
    {
        const auto header = m_header.Lock();
        if (!header.IsHeld())
            return BlockQueueError_InternalFailure;
        const auto held = m_writeBlocks.extract(ulBlock);
        m_properties.ReleaseFixedSizeContainer(ulBlock);
        // The writer's reference is not dropped but becomes the queue's, and the block that was
        // newest loses its own. Before the first write the index is k_unNoBlock, 128, which is not
        // below any valid block count, so nothing is dropped.
        const uint32_t unPrevious = std::exchange(header->unNewestBlock, held.mapped());
        if (unPrevious < m_shape.unBlockCount)
            DropReference(unPrevious);
        // Skips 0, which marks a block without a finished write: after 0xFFFFFFFF comes 1.
        header->unNewestSequence = std::max(header->unNewestSequence + 1, 1u);
        header->vecBlocks[held.mapped()].unSequence = header->unNewestSequence;
        // The seen generation starts at 0 and the header's at 1, so the first release looks up the
        // events.
        if (header->unReaderGeneration != m_unSeenReaderGeneration)
            RefreshReaderEvents(*header);
    }
    // Set once this hold of the header's lock has ended, so that a woken reader in another process
    // need not wait for it.
    for (const auto& [unReaderId, pEvent] : m_eventsByReader)
        pEvent->Set();
    return BlockQueueError_None;
}

void CBlockQueue::RefreshReaderEvents(BlockQueueHeader_t& header) {
    m_unSeenReaderGeneration = header.unReaderGeneration;
    // Events still in use move back from the old map; those of readers that have left are
    // destroyed with it.
    auto knownEvents = std::exchange(m_eventsByReader, {});
    for (const BlockQueueHeader_t::Reader_t& reader : header.Readers()) {
        if (auto known = knownEvents.extract(reader.unReaderId)) {
            m_eventsByReader.insert(std::move(known));
            continue;
        }
        const std::string sName = GetReadEventName(reader.unReaderId);
        // A reader makes its event before entering itself in the header, so an event that is
        // created here has no reader behind it and is let go.
        bool bCreated = false;
        auto pEvent = CreateNamespacedEvent(sName, false, false, &bCreated);
        if (!pEvent)
            LogInfo("Server could not create read event %s\n", sName.c_str());
        else if (bCreated)
            LogInfo("Server somehow created read event before reader %s\n", sName.c_str());
        else
            m_eventsByReader.emplace(reader.unReaderId, std::move(pEvent));
    }
}

std::optional<uint32_t> CBlockQueue::ChooseReadBlock(const BlockQueueHeader_t& header,
                                                     EBlockQueueReadType eReadType) const {
    const uint32_t unNewest = header.unNewestBlock;
    // Covers k_unNoBlock as well as an index out of range that another process wrote.
    if (unNewest >= m_shape.unBlockCount)
        return std::nullopt;
    // Takes the oldest block newer than the last one read: with 4 read last and 7 the newest, that
    // is 5, or 6 if 5 was overwritten. Before the first read the last sequence is 0, of age
    // UINT32_MAX, so finished blocks qualify and unwritten ones do not.
    if (eReadType == BlockQueueRead_Next) {
        return header.FindOldest(m_shape.unBlockCount, [&](const auto& block) {
            return header.AgeOf(block.unSequence) < header.AgeOf(m_unLastReadSequence);
        });
    }
    if (eReadType == BlockQueueRead_NewestUnread && header.unNewestSequence == m_unLastReadSequence)
        return std::nullopt;
    return unNewest;
}

EBlockQueueError CBlockQueue::TryAcquireReadBlock(Handle* pulBlock, const void** ppData,
                                                  EBlockQueueReadType eReadType) {
    const std::scoped_lock lock(m_mutex);
    // Held from the choice until the reference is counted; in between, a writer could otherwise
    // take the chosen block.
    const auto header = m_header.Lock();
    if (!header.IsHeld())
        return BlockQueueError_NoBlockAvailable;
    const std::optional<uint32_t> unIndex = ChooseReadBlock(*header, eReadType);
    if (!unIndex)
        return BlockQueueError_NoBlockAvailable;
    std::byte* pArea = GetPropertyArea(*unIndex);
    if (m_properties.AttachFixedSizeContainer(pulBlock, pArea, m_shape.unHeaderSize))
        return BlockQueueError_InternalFailure;

    ++header->vecBlocks[*unIndex].unReferences;
    m_unLastReadSequence = header->vecBlocks[*unIndex].unSequence;
    m_readBlocks.emplace(*pulBlock, *unIndex);
    *ppData = pArea + m_shape.unHeaderSize;
    return BlockQueueError_None;
}

EBlockQueueError CBlockQueue::AcquireReadBlock(Handle* pulBlock, const void** ppData,
                                               EBlockQueueReadType eReadType,
                                               uint32_t unTimeoutMs) {
    if (eReadType < BlockQueueRead_Newest || eReadType > BlockQueueRead_Next)
        return BlockQueueError_InvalidArgument;
    if (!m_pReadEvent)
        return BlockQueueError_InternalFailure;

    // The event may still be set for a block that was read without waiting.
    const os::CDeadline deadline = os::TimeoutFromMilliseconds(unTimeoutMs);
    // The attempt comes before the deadline check, so a timeout of 0 still gets a block that is
    // ready. m_mutex is free during the wait, so other threads can go on using the queue.
    for (;;) {
        const EBlockQueueError eError = TryAcquireReadBlock(pulBlock, ppData, eReadType);
        if (eError != BlockQueueError_NoBlockAvailable || deadline.HasPassed() ||
            !m_pReadEvent->Wait(RemainingMilliseconds(deadline))) {
            return eError;
        }
    }
}

EBlockQueueError CBlockQueue::ReleaseReadBlock(Handle ulBlock) {
    const std::scoped_lock lock(m_mutex);
    if (!m_readBlocks.contains(ulBlock))
        return BlockQueueError_InvalidHandle;
    const auto header = m_header.Lock();
    if (!header.IsHeld())
        return BlockQueueError_InternalFailure;
    // With one reader, a block that is still the newest goes from 2 references to 1 and stays; one
    // that a later write replaced goes from 1 to 0 and is free.
    const auto held = m_readBlocks.extract(ulBlock);
    m_properties.ReleaseFixedSizeContainer(ulBlock);
    DropReference(held.mapped());
    return BlockQueueError_None;
}
