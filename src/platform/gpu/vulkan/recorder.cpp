#include "gpu/vulkan/recorder.h"

#include "gpu/vulkan/report.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace gpu {
namespace {

constexpr size_t k_unMostBatches = 32;
constexpr uint32_t k_unTimestampsInBatch = 64;
constexpr uint64_t k_ulMostUploadedBytes = 64 << 20;

/// A GPU that has finished none of the batches in flight for this long is behind by more than a
/// frame may wait for: the recording goes on in one batch more, up to k_unMostBatchesBehind. Below
/// the thread watchdog's five seconds, so that a loaded machine's software GPU costs latency and
/// not the process.
constexpr std::chrono::milliseconds k_batchWait{1000};
constexpr size_t k_unMostBatchesBehind = 2 * k_unMostBatches;

static_assert(k_unMostBatchesBehind < k_ulIdleBatches, "What is idle must not be in flight");

/// An upload of its own chunk that no batch has used again for this long was one of a kind: its
/// chunk goes then, rather than after k_ulIdleBatches. A large upload made at each frame is used
/// again well within it.
constexpr uint64_t k_ulLargeUploadIdleBatches = k_unMostBatchesBehind;

} // namespace

struct CRecorder::Batch_t {
    enum class EStampTime { Written, Start, Finish };
    struct Stamp_t {
        CQuery* pQuery;
        EStampTime eTime;
        uint32_t unPlace; ///< In the pool, once written.
    };

    CommandSet_t commands; ///< The prologue, then the main commands.
    CUniqueQueryPool timestampPool;
    uint32_t unTimestampsWritten = 0;
    int64_t nSubmitTicks = 0;
    uint64_t ulNumber = 0;
    std::vector<CHold<CHoldable>> kept;
    std::vector<Stamp_t> stamps;
};

CRecorder::CRecorder(const CLogicalDevice& vk, CQueue& queue)
    : m_vk(vk), m_queue(queue), m_uploads(vk), m_prologue(vk), m_main(vk) {}

CRecorder::~CRecorder() = default;

EResult CRecorder::Init() {
    return AddBatch();
}

EResult CRecorder::AddBatch() {
    auto pBatch = std::make_unique<Batch_t>();
    GPU_TRY(pBatch->commands.Init(m_vk));
    const VkQueryPoolCreateInfo info{.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO,
                                     .queryType = VK_QUERY_TYPE_TIMESTAMP,
                                     .queryCount = k_unTimestampsInBatch};
    GPU_TRY(GPU_CREATE(m_vk, vkCreateQueryPool, info, pBatch->timestampPool));
    m_freeBatches.push_back(m_batches.emplace_back(std::move(pBatch)).get());
    return EResult::Ok;
}

void CRecorder::OpenBatch() {
    {
        std::unique_lock lock(m_mutex);
        if (m_freeBatches.empty() && m_batches.size() < k_unMostBatches)
            AddBatch();
        WaitForFreeBatch(lock);
        m_pBatch = m_freeBatches.back();
        m_freeBatches.pop_back();
    }
    m_pBatch->ulNumber = m_ulBatch;
    m_main.Begin(m_pBatch->commands.buffers.back());
    m_ulMainUsesAtOpen = m_ulMainUses;
}

void CRecorder::WaitForFreeBatch(std::unique_lock<std::mutex>& lock) {
    const auto isFree = [this] { return !m_freeBatches.empty(); };
    while (!WaitUntil(m_retired, lock, os::CDeadline(k_batchWait), isFree)) {
        const uint64_t ulOldest = m_ulFinished + 1;
        if (m_batches.size() < k_unMostBatchesBehind) {
            Log(ELogLevel::Warning,
                "Batch %" PRIu64 " has not finished after %lld ms, with %zu in flight: recording "
                "goes on in one more",
                ulOldest, static_cast<long long>(k_batchWait.count()), m_batches.size());
            AddBatch();
        } else {
            Log(ELogLevel::Warning,
                "Batch %" PRIu64 " has not finished after another %lld ms, with %zu in flight",
                ulOldest, static_cast<long long>(k_batchWait.count()), m_batches.size());
        }
    }
}

bool CRecorder::IsFull() const {
    return m_pBatch && (m_ulUploadedBytes > k_ulMostUploadedBytes ||
                        m_pBatch->unTimestampsWritten == k_unTimestampsInBatch);
}

CCommandStream& CRecorder::GetPrologue() {
    if (!m_pBatch)
        OpenBatch();
    if (!m_prologue.IsOpen())
        m_prologue.Begin(m_pBatch->commands.buffers.front());
    return m_prologue;
}

void CRecorder::KeepFirst(CHoldable& object) {
    if (!m_pBatch)
        OpenBatch();
    object.SetLastBatch(m_ulBatch);
    m_pBatch->kept.emplace_back(&object);
}

void CRecorder::UseFirst(CStorage& storage) {
    KeepFirst(storage);
    if (storage.TakeUninitialized())
        storage.RecordInitialization(GetPrologue());
    if (storage.IsShared()) {
        storage.RecordOwnership(GetPrologue(), EOwnership::Acquire);
        m_acquired.push_back(&storage);
    }
}

BufferSlice_t CRecorder::AllocateUpload(uint64_t ulSize, uint32_t unAlignment) {
    const BufferSlice_t slice = m_uploads.Allocate(ulSize, unAlignment);
    if (slice)
        Keep(*slice.pStorage);
    m_ulUploadedBytes += ulSize;
    return slice;
}

bool CRecorder::IsAtTimestamp() const {
    return m_pBatch && !m_pBatch->stamps.empty() && m_ulMainUses == m_ulMainUsesAtTimestamp;
}

/// Whatever the batch records from here on comes after a timestamp issued now, the prologue's
/// commands too, as they were asked for later.
bool CRecorder::IsAtBatchStart() const {
    return !m_pBatch || (m_ulMainUses == m_ulMainUsesAtOpen && !m_prologue.IsOpen());
}

void CRecorder::Issue(CQuery& query) {
    using EStampTime = Batch_t::EStampTime;
    const bool bAtTimestamp = IsAtTimestamp();
    const bool bAtStart = IsAtBatchStart();
    Keep(query); // Other queries record nothing; they only hold what came before them.
    if (query.GetType() != EQueryType::Timestamp || !m_vk.GetAdapter().bTimestamps)
        return;

    std::vector<Batch_t::Stamp_t>& stamps = m_pBatch->stamps;
    if (bAtTimestamp) {
        stamps.push_back(stamps.back());
        stamps.back().pQuery = &query;
    } else if (!m_vk.GetAdapter().desc.bSoftware) {
        m_bTimestampPending = true;
        stamps.push_back({&query, EStampTime::Finish});
        WriteTimestamp();
    } else {
        m_bTimestampPending = !bAtStart;
        stamps.push_back({&query, bAtStart ? EStampTime::Start : EStampTime::Finish});
    }
    m_ulMainUsesAtTimestamp = m_ulMainUses;
}

void CRecorder::WriteTimestamp() {
    m_bTimestampPending = false;
    const uint32_t unPlace = m_pBatch->unTimestampsWritten++;
    if (unPlace == 0)
        m_vk.vkCmdResetQueryPool(GetPrologue(), m_pBatch->timestampPool, 0, k_unTimestampsInBatch);
    // Mesa's software driver reads its clock without waiting for pixels, except at a barrier.
    if (m_vk.GetAdapter().desc.bSoftware) {
        constexpr VkPipelineStageFlags k_all = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
        m_vk.vkCmdPipelineBarrier(m_main, k_all, k_all, 0, 0, nullptr, 0, nullptr, 0, nullptr);
    }
    m_vk.vkCmdWriteTimestamp(m_main, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, m_pBatch->timestampPool,
                             unPlace);
    for (auto stamp = m_pBatch->stamps.rbegin();
         stamp != m_pBatch->stamps.rend() && stamp->eTime == Batch_t::EStampTime::Finish; ++stamp)
        *stamp = {stamp->pQuery, Batch_t::EStampTime::Written, unPlace};
}

void CRecorder::Submit(VkSemaphore waitBeforeCopies, VkSemaphore signal) {
    if (!m_pBatch)
        return;
    Batch_t* const pBatch = std::exchange(m_pBatch, nullptr);
    std::span<const VkCommandBuffer> buffers = pBatch->commands.buffers;
    if (m_prologue.IsOpen())
        m_prologue.Finish();
    else
        buffers = buffers.last(1);
    const VkCommandBuffer main = m_main.Finish();
    for (const CStorage* pStorage : m_acquired)
        pStorage->RecordOwnership(main, EOwnership::Release);
    for (const VkCommandBuffer commands : buffers)
        Check(m_vk.vkEndCommandBuffer(commands), "vkEndCommandBuffer");

    // What the queue holds back at a gate starts later than this; nothing that is timed does.
    pBatch->nSubmitTicks = os::GetTicks();
    m_bTimestampPending = false;
    m_queue.Submit({buffers, pBatch->commands.fence, waitBeforeCopies, signal, pBatch->ulNumber},
                   [this, pBatch] { Retire(*pBatch); });
    m_acquired.clear();
    m_ulUploadedBytes = 0;
    if (++m_ulBatch % k_ulIdleBatches == 0)
        m_uploads.Trim(m_ulBatch - k_ulIdleBatches);
    else if (m_ulBatch > k_ulLargeUploadIdleBatches)
        m_uploads.TrimLarge(m_ulBatch - k_ulLargeUploadIdleBatches);
}

void CRecorder::ReadTimestamps(Batch_t& batch, int64_t nStartTicks, int64_t nFinishTicks) {
    if (batch.stamps.empty() || m_queue.GetStatus() != EResult::Ok)
        return;
    std::array<uint64_t, k_unTimestampsInBatch> ticks{};
    if (const uint32_t unCount = batch.unTimestampsWritten) {
        Check(m_vk.vkGetQueryPoolResults(m_vk, batch.timestampPool, 0, unCount, sizeof ticks,
                                         ticks.data(), sizeof ticks[0],
                                         VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT),
              "vkGetQueryPoolResults");
    }
    const double flPeriod = m_vk.GetLimits().timestampPeriod;
    const auto ToGpuTicks = [&](int64_t nTicks) {
        return static_cast<uint64_t>(std::llround(static_cast<double>(nTicks) / flPeriod));
    };
    for (const Batch_t::Stamp_t& stamp : batch.stamps) {
        switch (stamp.eTime) {
        case Batch_t::EStampTime::Written:
            stamp.pQuery->SetTimestamp(ticks[stamp.unPlace]);
            break;
        case Batch_t::EStampTime::Start:
            stamp.pQuery->SetTimestamp(ToGpuTicks(nStartTicks));
            break;
        case Batch_t::EStampTime::Finish:
            stamp.pQuery->SetTimestamp(ToGpuTicks(nFinishTicks));
            break;
        }
    }
}

void CRecorder::Retire(Batch_t& batch) {
    // The GPU ran the batch once it had it and had finished the one before.
    const int64_t nFinishTicks = os::GetTicks();
    const int64_t nStartTicks = std::max(batch.nSubmitTicks, m_nLastFinishTicks);
    m_nLastFinishTicks = nFinishTicks;
    ReadTimestamps(batch, nStartTicks, nFinishTicks);
    m_vk.vkResetFences(m_vk, 1, batch.commands.fence.Address());
    m_vk.vkResetCommandPool(m_vk, batch.commands.pool, 0);
    batch.stamps.clear();
    batch.unTimestampsWritten = 0;
    batch.kept.clear();
    {
        const std::scoped_lock lock(m_mutex);
        m_ulFinished = batch.ulNumber;
        m_freeBatches.push_back(&batch);
    }
    m_retired.notify_all();
}

bool CRecorder::WaitForBatch(uint64_t ulBatch, os::CDeadline deadline) {
    if (IsFinished(ulBatch) || deadline.HasPassed())
        return IsFinished(ulBatch);
    std::unique_lock lock(m_mutex);
    return WaitUntil(m_retired, lock, deadline, [&] { return IsFinished(ulBatch); });
}

} // namespace gpu
