#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

/// Id of a value replicated between the PC and the headset.
using ValueTransportID = uint32_t;

/// The ids whose payload the session reads or writes (see docs/streaming.md for the rest).
enum EValueTransportID : ValueTransportID {
    VTE_CLIENT_SESSION_ID = 1,
    VTE_SERVER_SESSION_ID = 2,
    VTE_STATIC_PROPS_HMD = 13,
    VTE_STATIC_PROPS_LEFT = 14,
    VTE_STATIC_PROPS_RIGHT = 15,
    VTE_POWER_HMD = 16,
    VTE_POWER_LEFT = 17,
    VTE_POWER_RIGHT = 18,
    VTE_DASHBOARD_EVENT = 19,
    VTE_RECENTER = 22,
    VTE_AUDIO_MODE_CLIENT = 24,   ///< ETRLAudioModeBits, 4 bytes, from the headset.
    VTE_AUDIO_MODE_SERVER = 25,   ///< ETRLAudioModeBits, 4 bytes, from the PC.
    VTE_AUDIO_JITTER_PARAMS = 38, ///< TRLAudioJitterParams_t, from the PC.
    VTE_REMOTE_CLIENT_ID = 48,
    VTE_EYE_GAZE = 49,
};

/// One value with its per-chunk progress; shared between the tables that refer to it.
struct VariableTransportHolder_t {
    std::vector<std::byte> data;
    /// Per 128-byte chunk. Sender: 0 unacknowledged, else the length of the acknowledged run
    /// that starts there. Receiver: 0 not yet received. Emptied once every chunk is done.
    std::vector<int32_t> chunkStates;
    int32_t nRemaining = 0;
    /// 1 to 127, wrapping to 0; -1 once invalidated, so that any generation counts as new.
    int32_t nGeneration = 0;
    /// Set in event mode: not replayed after an invalidation.
    bool bEvent = false;
};

/// An acknowledgement on the wire: generation with bit 7 clear.
struct VariableAckRecord_t {
    uint8_t unGeneration;
    uint8_t unId;
    uint16_t usChunk;
};
static_assert(sizeof(VariableAckRecord_t) == 4);

/// The head of a chunk on the wire, followed by the chunk's bytes.
struct VariableChunkHead_t {
    /// 0x80 | generation.
    uint8_t unGeneration;
    uint8_t unId;
    uint16_t usChunk;
    uint32_t unTotalLength;
};
static_assert(sizeof(VariableChunkHead_t) == 8);
static_assert(offsetof(VariableChunkHead_t, unTotalLength) == 4);

/// Replicates a table of small values between the two ends of a session: setters queue a value,
/// BuildPayload cuts it into chunks that repeat until acknowledged, ProcessPayload reassembles
/// the peer's values, and listeners hear of values received and of values acknowledged.
///
/// Threads: setters on any thread; ProcessPayload on the receiving thread; BuildPayload on the
/// thread that fills outgoing records, which is also where listeners run. Locks are taken in the
/// order listener, setter, pending, so that a listener may set values.
class CVariableTransport {
public:
    static constexpr ValueTransportID k_unMaxSettableId = 50;
    static constexpr size_t k_unTableSize = 128;
    static constexpr size_t k_unChunkSize = 128;
    static constexpr size_t k_unMaxValueLength = 0x800000;
    static constexpr size_t k_unRingSize = 1024;

    /// (id, true): a new value arrived whole. (id, false): the peer acknowledged the last value.
    using Listener = std::function<void(ValueTransportID, bool)>;

    enum ESendMode : int {
        SendMode_State = 0,  ///< an unchanged value is not sent again
        SendMode_Event = 1,  ///< always sent, not replayed
        SendMode_Forced = 2, ///< always sent, replayed
    };
    static constexpr int k_nRejected = -1;
    static constexpr int k_nUnchanged = -2;

    CVariableTransport();
    CVariableTransport(const CVariableTransport&) = delete;
    CVariableTransport& operator=(const CVariableTransport&) = delete;

    int SetVariableEx(ValueTransportID unId, const void* pData, size_t unLength, bool bForce);
    int SetVariable(ValueTransportID unId, const void* pData, size_t unLength);
    /// An event value of four zero bytes.
    int SignalVariable(ValueTransportID unId);
    /// 0 queued, k_nRejected (id above 50, length above 8 MiB), k_nUnchanged (state mode).
    int SetVariableInternal(ValueTransportID unId, const void* pData, size_t unLength,
                            ESendMode eMode);

    /// Bytes copied from the last value received whole, or -1 when none arrived.
    int32_t GetVariable(ValueTransportID unId, void* pBuffer, size_t unSize) const;
    /// The whole received value as text and its length, or -1 (text untouched).
    int32_t GetVariableString(ValueTransportID unId, std::string& sValue) const;

    /// Listeners are never removed; pOwner only identifies them.
    void AddVariableListener(ValueTransportID unId, Listener listener, const void* pOwner);

    /// Every state value goes out again and the peer's next values count as new, from the next
    /// BuildPayload on.
    void InvalidateAll() { m_bInvalidateAll = true; }

    /// Acknowledgements, then chunks, into at most unCapacity bytes; then runs the listeners of
    /// the values that were received whole or acknowledged since the last payload. While another
    /// thread runs listeners, they are left to that thread or to the next payload: a builder never
    /// waits for another's listeners, which may wait for what it holds up (the encoder's frame
    /// sending builds records while the present thread waits for it).
    size_t BuildPayload(std::byte* pBuffer, size_t unCapacity);
    /// Takes the peer's acknowledgements and chunks. Malformed input is logged and dropped.
    void ProcessPayload(const std::byte* pData, size_t unLength);

private:
    using HolderPtr = std::shared_ptr<VariableTransportHolder_t>;

    /// One writer and one reader; full when one more write would meet the read index.
    template <typename T>
    class CRing {
    public:
        bool Push(const T& value) {
            const size_t unWrite = m_unWrite.load(std::memory_order_relaxed);
            const size_t unNext = (unWrite + 1) % k_unRingSize;
            if (unNext == m_unRead.load(std::memory_order_acquire))
                return false;
            m_entries[unWrite] = value;
            m_unWrite.store(unNext, std::memory_order_release);
            return true;
        }
        bool Empty() const {
            return m_unRead.load(std::memory_order_relaxed) ==
                   m_unWrite.load(std::memory_order_acquire);
        }
        const T& Front() const { return m_entries[m_unRead.load(std::memory_order_relaxed)]; }
        void Pop() {
            m_unRead.store((m_unRead.load(std::memory_order_relaxed) + 1) % k_unRingSize,
                           std::memory_order_release);
        }

    private:
        std::array<T, k_unRingSize> m_entries{};
        std::atomic<size_t> m_unWrite = 0;
        std::atomic<size_t> m_unRead = 0;
    };

    /// The last value received whole; its bytes never change once received.
    HolderPtr ReceivedValue(ValueTransportID unId) const;
    void InvalidateNow();
    /// The calls wait their turn in order; they run now unless another thread runs listeners.
    void DeliverCalls(std::span<const std::pair<ValueTransportID, bool>> calls);
    void CallListeners(ValueTransportID unId, bool bReceived);
    /// True when the acknowledgement completes the value in flight.
    bool ApplyAcknowledgement(const VariableAckRecord_t& ack);
    void StartPendingValues();
    /// False when the buffer is full; the cursor then stays at the chunk that did not fit.
    bool WriteChunks(std::byte* pBuffer, size_t unCapacity, size_t& unWritten);
    void ReceiveChunk(const VariableChunkHead_t& head, const std::byte* pChunk, size_t unLength);

    // Held by the builder: the session's thread and the frame transport's send thread both build
    // payloads, and each ring has one reader. No listener is called under it.
    std::mutex m_buildMutex;
    std::array<HolderPtr, k_unTableSize> m_inFlight;
    ValueTransportID m_unCursorId = 0;
    size_t m_unCursorChunk = 0;

    std::recursive_mutex m_listenerMutex;
    std::array<std::vector<std::pair<const void*, Listener>>, k_unTableSize> m_listeners;
    /// (id, received): the calls that no thread has run yet.
    std::mutex m_callsMutex;
    std::vector<std::pair<ValueTransportID, bool>> m_waitingCalls;

    std::mutex m_pendingMutex;
    std::map<ValueTransportID, HolderPtr> m_pending;

    std::mutex m_setterMutex;
    std::array<HolderPtr, k_unTableSize> m_lastSet;

    // Guards the received and assembly tables and the generations in them.
    mutable std::mutex m_receiveMutex;
    std::array<HolderPtr, k_unTableSize> m_received;
    std::array<HolderPtr, k_unTableSize> m_assembly;

    CRing<VariableAckRecord_t> m_acksOut;
    CRing<VariableAckRecord_t> m_acksIn;
    CRing<ValueTransportID> m_completions;

    std::atomic<bool> m_bPendingLatch = false;
    std::atomic<bool> m_bInvalidateAll = false;
};
