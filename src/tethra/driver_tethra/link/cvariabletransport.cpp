/*
 * Moves values between the two ends in numbered generations, with one slot per id at each stage. A
 * set value goes through m_lastSet and m_pending to m_inFlight, where it stays until its chunks
 * are acknowledged; on the receiving end, chunks gather in m_assembly and the finished value
 * replaces the one in m_received. ProcessPayload calls no listener: it pushes acknowledgements and
 * finished ids into rings, and BuildPayload drains them. Acknowledgements and listener calls
 * therefore wait until the next payload is built.
 */
#include "tethra/driver_tethra/link/cvariabletransport.h"

#include "vrcore/log.h"

#include <algorithm>
#include <cstring>

namespace {

// Both record kinds begin with generation, id and chunk index, so this bit of the first byte is
// enough to tell a chunk head from an acknowledgement.
constexpr uint8_t k_unChunkFlag = 0x80;
constexpr uint8_t k_unGenerationMask = 0x7f;
/// Ids up to this one deliver a repeated generation again instead of skipping it.
constexpr ValueTransportID k_unLastRedeliveredId = 3;
// Setters and the send cursor cover ids 0 to 50, while the receive side takes ids up to 127.
constexpr ValueTransportID k_unIdCount = CVariableTransport::k_unMaxSettableId + 1;

// Rounds up: 300 bytes give (300 + 127) / 128 = 3 chunks.
size_t ChunkCount(size_t unLength) {
    return (unLength + CVariableTransport::k_unChunkSize - 1) / CVariableTransport::k_unChunkSize;
}

// For 300 bytes, chunks 0 and 1 have 128 bytes and chunk 2 has 300 - 256 = 44. The chunk must
// start inside the value, otherwise the unsigned subtraction wraps.
size_t ChunkLength(size_t unTotal, size_t unChunk) {
    return std::min(CVariableTransport::k_unChunkSize,
                    unTotal - unChunk * CVariableTransport::k_unChunkSize);
}

} // namespace

CVariableTransport::CVariableTransport() = default;

int CVariableTransport::SetVariableEx(ValueTransportID unId, const void* pData, size_t unLength,
                                      bool bForce) {
    return SetVariableInternal(unId, pData, unLength, bForce ? SendMode_Forced : SendMode_State);
}

// An equal value is queued again, but a value still pending is replaced, so two calls before the
// next payload can reach the peer as one.
int CVariableTransport::SetVariable(ValueTransportID unId, const void* pData, size_t unLength) {
    return SetVariableInternal(unId, pData, unLength, SendMode_Event);
}

int CVariableTransport::SignalVariable(ValueTransportID unId) {
    const uint32_t unZero = 0;
    return SetVariableInternal(unId, &unZero, sizeof(unZero), SendMode_Event);
}

int CVariableTransport::SetVariableInternal(ValueTransportID unId, const void* pData,
                                            size_t unLength, ESendMode eMode) {
    if (unId > k_unMaxSettableId || unLength > k_unMaxValueLength ||
        (unLength > 0 && pData == nullptr))
        return k_nRejected;
    const auto* pBytes = static_cast<const std::byte*>(pData);

    // Held until the value is in m_pending too, so that with two setters racing on one id both
    // tables end with the same value.
    const std::scoped_lock setterLock(m_setterMutex);
    const HolderPtr& pLast = m_lastSet[unId];
    // Compares with the last value set, whether or not the peer has acknowledged it.
    if (eMode == SendMode_State && pLast && pLast->data.size() == unLength &&
        (unLength == 0 || std::memcmp(pLast->data.data(), pBytes, unLength) == 0))
        return k_nUnchanged;

    auto pHolder = std::make_shared<VariableTransportHolder_t>();
    pHolder->data.assign(pBytes, pBytes + unLength);
    pHolder->chunkStates.assign(ChunkCount(unLength), 0);
    pHolder->nRemaining = static_cast<int32_t>(pHolder->chunkStates.size());
    pHolder->bEvent = eMode == SendMode_Event;
    m_lastSet[unId] = pHolder;

    const std::scoped_lock pendingLock(m_pendingMutex);
    // Replaces an older value that has not started yet; one already in flight is left alone and
    // finishes first.
    m_pending[unId] = std::move(pHolder);
    m_bPendingLatch = true;
    return 0;
}

CVariableTransport::HolderPtr CVariableTransport::ReceivedValue(ValueTransportID unId) const {
    if (unId >= k_unTableSize)
        return nullptr;
    // The lock covers only the copy of the pointer. The caller reads the bytes without it, because
    // a newer value replaces the holder instead of writing into it.
    const std::scoped_lock lock(m_receiveMutex);
    return m_received[unId];
}

int32_t CVariableTransport::GetVariable(ValueTransportID unId, void* pBuffer, size_t unSize) const {
    const HolderPtr pValue = ReceivedValue(unId);
    if (!pValue)
        return -1;
    // A longer value is cut without notice: 10 bytes read into a 4-byte buffer return 4.
    const size_t unCopied = std::min(unSize, pValue->data.size());
    if (unCopied > 0)
        std::memcpy(pBuffer, pValue->data.data(), unCopied);
    return static_cast<int32_t>(unCopied);
}

int32_t CVariableTransport::GetVariableString(ValueTransportID unId, std::string& sValue) const {
    const HolderPtr pValue = ReceivedValue(unId);
    if (!pValue)
        return -1;
    sValue.assign(reinterpret_cast<const char*>(pValue->data.data()), pValue->data.size());
    return static_cast<int32_t>(sValue.size());
}

void CVariableTransport::AddVariableListener(ValueTransportID unId, Listener listener,
                                             const void* pOwner) {
    if (unId >= k_unTableSize)
        return;
    const std::scoped_lock lock(m_listenerMutex);
    m_listeners[unId].emplace_back(pOwner, std::move(listener));
}

// The calls are queued before the lock is tried, so a thread that finds listeners running can
// leave at once and its calls are still kept.
void CVariableTransport::DeliverCalls(std::span<const std::pair<ValueTransportID, bool>> calls) {
    {
        const std::scoped_lock lock(m_callsMutex);
        m_waitingCalls.insert(m_waitingCalls.end(), calls.begin(), calls.end());
    }
    // The mutex is recursive, so this succeeds when a listener itself builds a payload; the
    // waiting calls then run nested inside that listener.
    const std::unique_lock listeners(m_listenerMutex, std::try_to_lock);
    if (!listeners.owns_lock())
        return;
    for (;;) {
        std::vector<std::pair<ValueTransportID, bool>> due;
        {
            const std::scoped_lock lock(m_callsMutex);
            // Takes the whole batch so that m_callsMutex is free while listeners run. The loop
            // then looks again for calls queued in the meantime.
            due.swap(m_waitingCalls);
        }
        if (due.empty())
            return;
        for (const auto& [unId, bReceived] : due)
            CallListeners(unId, bReceived);
    }
}

// The size is read anew on each pass, so a listener added for the same id during the calls is
// called as well.
void CVariableTransport::CallListeners(ValueTransportID unId, bool bReceived) {
    const std::scoped_lock lock(m_listenerMutex);
    // A listener may add listeners, which can move the list: call a copy, by index.
    for (size_t n = 0; n < m_listeners[unId].size(); ++n) {
        const Listener listener = m_listeners[unId][n].second;
        listener(unId, bReceived);
    }
}

size_t CVariableTransport::BuildPayload(std::byte* pBuffer, size_t unCapacity) {
    // (id, received): the listeners to call once the payload is built.
    std::vector<std::pair<ValueTransportID, bool>> calls;
    size_t unWritten = 0;
    {
        const std::scoped_lock lock(m_buildMutex);
        // Runs before StartPendingValues, so replayed values can already go out in this payload if
        // their slot is free.
        if (m_bInvalidateAll.exchange(false))
            InvalidateNow();

        // Acknowledgements that do not fit stay in the ring for the next payload.
        while (!m_acksOut.Empty() && unWritten + sizeof(VariableAckRecord_t) < unCapacity) {
            std::memcpy(pBuffer + unWritten, &m_acksOut.Front(), sizeof(VariableAckRecord_t));
            m_acksOut.Pop();
            unWritten += sizeof(VariableAckRecord_t);
        }
        for (; !m_completions.Empty(); m_completions.Pop())
            calls.emplace_back(m_completions.Front(), true);
        // Must come before StartPendingValues: an acknowledgement that completes a value frees its
        // slot, and the next value of that id can start in the same payload.
        for (; !m_acksIn.Empty(); m_acksIn.Pop()) {
            if (ApplyAcknowledgement(m_acksIn.Front()))
                calls.emplace_back(m_acksIn.Front().unId, false);
        }
        if (m_bPendingLatch)
            StartPendingValues();
        WriteChunks(pBuffer, unCapacity, unWritten);
    }
    // Called even with an empty list, which picks up calls that an earlier payload left waiting.
    // m_buildMutex is released by now, so a listener may build a payload itself.
    DeliverCalls(calls);
    return unWritten;
}

void CVariableTransport::InvalidateNow() {
    for (ValueTransportID unId = 0; unId < k_unIdCount; ++unId) {
        HolderPtr pLast;
        {
            // Released before SetVariableInternal, which locks the same non-recursive mutex. The
            // copied pointer keeps the bytes alive meanwhile.
            const std::scoped_lock lock(m_setterMutex);
            pLast = m_lastSet[unId];
        }
        if (pLast && !pLast->bEvent)
            SetVariableInternal(unId, pLast->data.data(), pLast->data.size(), SendMode_Forced);
    }
    {
        const std::scoped_lock lock(m_receiveMutex);
        // No masked generation equals -1, so the next chunk of an id restarts a partial assembly
        // and is not skipped as a repeat. The received bytes stay readable until then.
        for (size_t n = 0; n < k_unTableSize; ++n) {
            if (m_assembly[n])
                m_assembly[n]->nGeneration = -1;
            if (m_received[n])
                m_received[n]->nGeneration = -1;
        }
    }
    LogInfo("All VTEs Invalidated.\n");
}

bool CVariableTransport::ApplyAcknowledgement(const VariableAckRecord_t& ack) {
    const ValueTransportID unId = ack.unId;
    if (unId >= k_unTableSize)
        return false;
    const HolderPtr& pHolder = m_inFlight[unId];
    // Drops late and repeated acknowledgements. A completed value has no chunk states left, so any
    // chunk index is out of range for it.
    if (!pHolder || ack.usChunk >= pHolder->chunkStates.size() ||
        pHolder->chunkStates[ack.usChunk] != 0 ||
        (ack.unGeneration & k_unGenerationMask) != pHolder->nGeneration)
        return false;
    // Every non-zero state holds the length of the acknowledged run that starts there.
    std::vector<int32_t>& states = pHolder->chunkStates;
    // Walks back from the new chunk through the run before it, renewing each length. With four
    // chunks, acknowledging 2 gives 0 0 1 0, then 1 gives 0 2 1 0, then 3 gives 0 3 2 1.
    for (size_t n = ack.usChunk + 1; n-- > 0;) {
        if (n != ack.usChunk && states[n] == 0)
            break;
        states[n] = (n + 1 < states.size() ? states[n + 1] : 0) + 1;
    }
    if (--pHolder->nRemaining != 0)
        return false;
    // The empty list marks the slot as free for StartPendingValues.
    pHolder->chunkStates.clear();
    return true;
}

void CVariableTransport::StartPendingValues() {
    const std::scoped_lock lock(m_pendingMutex);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        HolderPtr& pInFlight = m_inFlight[it->first];
        // One generation per id is in flight at a time; the pending value waits until the last
        // chunk of the current one is acknowledged.
        if (pInFlight && !pInFlight->chunkStates.empty()) {
            ++it;
            continue;
        }
        // The first value of an id gets 1; after 127 comes 128 & 127 = 0.
        const int32_t nGeneration =
            pInFlight ? (pInFlight->nGeneration + 1) & k_unGenerationMask : 1;
        pInFlight = std::move(it->second);
        pInFlight->nGeneration = nGeneration;
        it = m_pending.erase(it);
    }
}

// Goes round the ids from where the last payload stopped, so a large value cannot starve the
// others. Starting at id 7, chunk 5, the pass ends on returning to id 7, and chunks 0 to 4 wait
// for the next payload. Nothing records that a chunk was sent; only its acknowledgement stops the
// repeats.
bool CVariableTransport::WriteChunks(std::byte* pBuffer, size_t unCapacity, size_t& unWritten) {
    const ValueTransportID unStartId = m_unCursorId;
    do {
        const HolderPtr& pHolder = m_inFlight[m_unCursorId];
        while (pHolder && pHolder->nRemaining > 0 &&
               m_unCursorChunk < pHolder->chunkStates.size()) {
            // Jumps over a whole acknowledged run: with states 0 3 2 1, the cursor goes from chunk
            // 1 straight to 4, the end.
            if (const int32_t nRun = pHolder->chunkStates[m_unCursorChunk]; nRun != 0) {
                m_unCursorChunk += static_cast<size_t>(nRun);
                continue;
            }
            const size_t unTotal = pHolder->data.size();
            const size_t unLength = ChunkLength(unTotal, m_unCursorChunk);
            if (unWritten + sizeof(VariableChunkHead_t) + unLength > unCapacity)
                return false;
            // The casts lose nothing: ids end at 50, and 8 MiB in 128-byte chunks makes 65536
            // chunks, whose highest index is 65535.
            const VariableChunkHead_t head{
                static_cast<uint8_t>(k_unChunkFlag | pHolder->nGeneration),
                static_cast<uint8_t>(m_unCursorId), static_cast<uint16_t>(m_unCursorChunk),
                static_cast<uint32_t>(unTotal)};
            std::memcpy(pBuffer + unWritten, &head, sizeof(head));
            std::memcpy(pBuffer + unWritten + sizeof(head),
                        pHolder->data.data() + m_unCursorChunk * k_unChunkSize, unLength);
            unWritten += sizeof(head) + unLength;
            ++m_unCursorChunk;
        }
        m_unCursorId = (m_unCursorId + 1) % k_unIdCount;
        m_unCursorChunk = 0;
    } while (m_unCursorId != unStartId);
    return true;
}

void CVariableTransport::ProcessPayload(const std::byte* pData, size_t unLength) {
    size_t unOffset = 0;
    while (unOffset + sizeof(VariableAckRecord_t) <= unLength) {
        VariableAckRecord_t ack;
        // Four bytes are enough to tell the record kind and id; the full chunk head is read only
        // once its 8 bytes are known to be there.
        std::memcpy(&ack, pData + unOffset, sizeof(ack));
        const bool bKnownId = ack.unId != 0 && ack.unId < k_unTableSize;
        if (!bKnownId)
            LogInfo("Unknown VTE: %d [%zu/%zu/%d]\n", ack.unGeneration & k_unGenerationMask,
                    unOffset, unLength, ack.unId);
        if ((ack.unGeneration & k_unChunkFlag) == 0) {
            if (ack.unId < k_unTableSize)
                m_acksIn.Push(ack);
            unOffset += sizeof(ack);
            continue;
        }
        if (unLength - unOffset < sizeof(VariableChunkHead_t)) {
            LogInfo("Error: Payload VTE is too small.\n");
            return;
        }
        VariableChunkHead_t head;
        std::memcpy(&head, pData + unOffset, sizeof(head));
        // Bounds the later allocation and ensures that the chunk starts inside the value, as
        // ChunkLength needs. For 300 bytes, chunk 2 starts at 256 and passes, chunk 3 at 384 does
        // not. A total of 0 is refused too.
        if (head.unTotalLength > k_unMaxValueLength ||
            size_t{head.usChunk} * k_unChunkSize >= head.unTotalLength)
            return;
        const size_t unChunkLength = ChunkLength(head.unTotalLength, head.usChunk);
        const size_t unLeft = unLength - unOffset - sizeof(head);
        if (unChunkLength > unLeft) {
            // The rest of the payload cannot be trusted to start where this record says.
            LogInfo("Error: VTE %d chunk %d claims %zu bytes, %zu left; payload dropped.\n",
                    head.unId, head.usChunk, unChunkLength, unLeft);
            return;
        }
        // A chunk with an id outside the table is stepped over by its length, so the records after
        // it are still read.
        if (ack.unId < k_unTableSize)
            ReceiveChunk(head, pData + unOffset + sizeof(head), unChunkLength);
        unOffset += sizeof(head) + unChunkLength;
    }
}

void CVariableTransport::ReceiveChunk(const VariableChunkHead_t& head, const std::byte* pChunk,
                                      size_t unLength) {
    const ValueTransportID unId = head.unId;
    const int32_t nGeneration = head.unGeneration & k_unGenerationMask;
    const std::scoped_lock lock(m_receiveMutex);
    HolderPtr& pAssembly = m_assembly[unId];
    if (pAssembly && pAssembly->nGeneration == nGeneration &&
        pAssembly->data.size() != head.unTotalLength) {
        // The total changed within one generation: the chunk would land outside the value.
        LogInfo("Error: VTE %d chunk %d gives length %u, the value has %zu; chunk dropped.\n",
                head.unId, head.usChunk, head.unTotalLength, pAssembly->data.size());
        return;
    }
    // Repeated chunks are acknowledged again, since the earlier acknowledgement may have been lost
    // and the peer would go on sending. If the ring is full, the peer's next repeat gets another
    // chance.
    m_acksOut.Push({static_cast<uint8_t>(nGeneration), head.unId, head.usChunk});

    const HolderPtr& pReceived = m_received[unId];
    // A null assembly slot with the same generation means that this value is already complete. Ids
    // up to 3 go on and are assembled and reported once more.
    if (pReceived && pReceived->nGeneration == nGeneration && !pAssembly &&
        unId > k_unLastRedeliveredId)
        return;
    if (!pAssembly || pAssembly->nGeneration != nGeneration) {
        pAssembly = std::make_shared<VariableTransportHolder_t>();
        pAssembly->data.resize(head.unTotalLength);
        pAssembly->chunkStates.assign(ChunkCount(head.unTotalLength), 0);
        pAssembly->nRemaining = static_cast<int32_t>(pAssembly->chunkStates.size());
        pAssembly->nGeneration = nGeneration;
    }
    // A repeated chunk must not lower nRemaining a second time, or the value would count as whole
    // with a gap in it.
    if (head.usChunk >= pAssembly->chunkStates.size() || pAssembly->chunkStates[head.usChunk] != 0)
        return;
    std::memcpy(pAssembly->data.data() + size_t{head.usChunk} * k_unChunkSize, pChunk, unLength);
    if (--pAssembly->nRemaining == 0) {
        pAssembly->chunkStates.clear();
        // The move leaves the assembly slot null, which the repeat test above relies on. The value
        // is stored before its id is pushed, so a listener told of it can already read it.
        m_received[unId] = std::move(pAssembly);
        m_completions.Push(unId);
    } else {
        pAssembly->chunkStates[head.usChunk] = 1;
    }
}
