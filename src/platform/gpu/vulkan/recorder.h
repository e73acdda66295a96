#pragma once

#include "gpu/vulkan/commandstream.h"
#include "gpu/vulkan/queryobject.h"
#include "gpu/vulkan/queue.h"
#include "gpu/vulkan/uploadheap.h"

namespace gpu {

/// What has gone unused for this many batches is dropped from the caches.
inline constexpr uint64_t k_ulIdleBatches = 1024;

/// Gathers the immediate context's commands into batches, which are numbered from one. A batch
/// holds all it uses until the GPU has finished it.
///
/// A batch has a prologue, which runs before its main commands. What concerns a resource that the
/// batch has not used so far goes there, and so does not interrupt a render pass.
class CRecorder {
public:
    CRecorder(const CLogicalDevice& vk, CQueue& queue);
    ~CRecorder();

    EResult Init();

    /// The batch that is being recorded, or the next one to be.
    uint64_t GetBatch() const { return m_ulBatch; }
    bool IsEmpty() const { return !m_pBatch; }
    bool IsUsed(const CHoldable& object) const { return object.GetLastBatch() == m_ulBatch; }

    /// The batch has taken so much that it should be flushed before it takes more.
    bool IsFull() const;

    CCommandStream& GetMain() {
        if (!m_pBatch)
            OpenBatch();
        if (m_bTimestampPending)
            WriteTimestamp();
        ++m_ulMainUses;
        return m_main;
    }
    CCommandStream& GetPrologue();

    void Keep(CHoldable& object) {
        if (!IsUsed(object))
            KeepFirst(object);
    }

    /// Keeps it, and makes it ready for commands: initialised, and owned by our queue.
    void Use(CStorage& storage) {
        if (!IsUsed(storage))
            UseFirst(storage);
        storage.SetPrologueBatch(0);
    }

    /// Whether a command in the prologue may use it: nothing in the main commands has so far.
    bool IsFreeForPrologue(const CStorage& storage) const {
        return !IsUsed(storage) || storage.GetPrologueBatch() == m_ulBatch;
    }
    /// Use, by a command in the prologue.
    void UseInPrologue(CStorage& storage) {
        Use(storage);
        storage.SetPrologueBatch(m_ulBatch);
    }

    /// Memory for the CPU to fill and this batch to read; empty when there is none.
    BufferSlice_t AllocateUpload(uint64_t ulSize, uint32_t unAlignment);
    /// Of the uploads of batches that have finished.
    void ReleaseUploadMemory() { m_uploads.Trim(m_ulFinished + 1); }

    /// Nothing has been recorded since the batch's last timestamp: the GPU reaches a timestamp
    /// issued now at that one's time.
    bool IsAtTimestamp() const;
    /// A timestamp at the batch's last one takes its value, and writes none of its own. On a
    /// software GPU, whose clock is the monotonic one, neither does one at either end of a batch:
    /// it takes the time at which the queue started the batch, or saw it finished. One in between
    /// is written when the next command is recorded, behind a barrier.
    void Issue(CQuery& query);

    /// No render pass may be open.
    void Submit(VkSemaphore waitBeforeCopies, VkSemaphore signal);

    bool IsFinished(uint64_t ulBatch) const { return m_ulFinished >= ulBatch; }
    /// Submitted, and held back by the queue behind a gate: it waits for another device.
    bool IsHeldBack(uint64_t ulBatch) const {
        return ulBatch < m_ulBatch && !IsFinished(ulBatch) && !m_queue.HasSent(ulBatch);
    }
    bool WaitForBatch(uint64_t ulBatch, os::CDeadline deadline);

private:
    struct Batch_t;

    EResult AddBatch();
    void OpenBatch();
    /// Until a batch is free, making more while the GPU is far behind; m_mutex is held.
    void WaitForFreeBatch(std::unique_lock<std::mutex>& lock);
    void KeepFirst(CHoldable& object);
    void UseFirst(CStorage& storage);
    /// Writes the pending timestamps, after all that came before them.
    void WriteTimestamp();
    bool IsAtBatchStart() const;
    void ReadTimestamps(Batch_t& batch, int64_t nStartTicks, int64_t nFinishTicks);
    void Retire(Batch_t& batch);

    const CLogicalDevice& m_vk;
    CQueue& m_queue;
    CUploadHeap m_uploads;
    CCommandStream m_prologue;
    CCommandStream m_main;

    std::vector<std::unique_ptr<Batch_t>> m_batches;
    Batch_t* m_pBatch = nullptr;
    uint64_t m_ulBatch = 1;
    uint64_t m_ulUploadedBytes = 0;
    std::vector<CStorage*> m_acquired; ///< The shared resources that this batch uses.
    /// Counts the main commands' requests for recording, and what it was after the last timestamp.
    uint64_t m_ulMainUses = 0;
    uint64_t m_ulMainUsesAtTimestamp = 0;
    uint64_t m_ulMainUsesAtOpen = 0;
    /// The batch's last timestamps wait for the next command, or else mark the batch's end.
    bool m_bTimestampPending = false;
    /// The monotonic clock when the queue saw the last batch finished; for the queue's thread.
    int64_t m_nLastFinishTicks = 0;

    std::mutex m_mutex; ///< The queue's thread retires batches under it.
    std::condition_variable m_retired;
    std::vector<Batch_t*> m_freeBatches;
    std::atomic<uint64_t> m_ulFinished = 0;
};

} // namespace gpu
