#pragma once

#include "gpu/vulkan/logicaldevice.h"
#include "os/clock.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace gpu {

/// Command buffers from a pool of their own, and the fence that tells when they are free again.
struct CommandSet_t {
    CUniqueCommandPool pool;
    CUniqueFence fence;
    std::array<VkCommandBuffer, 2> buffers{};

    EResult Init(const CLogicalDevice& vk);
};

void BeginCommands(const CLogicalDevice& vk, VkCommandBuffer commands);

struct Work_t {
    std::span<const VkCommandBuffer> commands;
    VkFence fence = VK_NULL_HANDLE;
    VkSemaphore waitBeforeCopies = VK_NULL_HANDLE;
    VkSemaphore signal = VK_NULL_HANDLE;
    uint64_t ulNumber = 0; ///< Counts up from 1 with each Submit.
};

/// The device's queue, and the thread that follows it. Work, gates and actions take effect in the
/// order in which the immediate context gives them. Work goes to the GPU from the caller's thread,
/// unless a gate holds it back.
///
/// Drivers need not share semaphores between processes, so this thread stands in for them.
class CQueue {
public:
    using Gate = std::function<bool(Timeout_t)>;
    using Action = std::function<void()>;

    explicit CQueue(const CLogicalDevice& vk);
    ~CQueue() { Stop(); }

    void Submit(const Work_t& work, Action onFinished);
    void AddGate(Gate isOpen);

    /// Runs once all that came before has finished: at once, if nothing is under way.
    void Then(Action action);

    bool WaitUntilEmpty(os::CDeadline deadline);

    /// Finishes what is queued, without waiting at gates, and ends the thread.
    void Stop();

    /// These may be called on any thread, and pass no gates.
    EResult RunNow(const std::function<void(VkCommandBuffer)>& record);
    VkResult Present(const VkPresentInfoKHR& info);
    void WaitForPresents();
    EResult GetStatus() const { return m_bLost ? EResult::DeviceLost : EResult::Ok; }
    /// The work of that number has gone to the GPU. Work that was to go there once the device was
    /// lost never has.
    bool HasSent(uint64_t ulNumber) const { return m_ulSent >= ulNumber; }

private:
    struct Item_t {
        Gate isOpen;
        Work_t work;
        Action action;
        bool bHeld = false; ///< A gate, or work that has still to be sent.
    };

    void Push(Item_t item);
    void Run();
    void Process(Item_t& item);
    void Send(const Work_t& work);
    void WaitForFence(VkFence fence);

    const CLogicalDevice& m_vk;
    VkQueue m_queue = VK_NULL_HANDLE;
    std::mutex m_vulkanMutex; ///< Guards m_queue.

    std::mutex m_mutex;
    std::condition_variable m_pushed;
    std::condition_variable m_emptied;
    std::deque<Item_t> m_items; ///< The first one stays here until it is done.
    std::atomic<uint32_t> m_unHeld = 0;
    std::atomic<bool> m_bStopping = false;
    std::atomic<bool> m_bLost = false;
    std::atomic<uint64_t> m_ulSent = 0; ///< The number of the last work sent.
    std::thread m_thread;
};

/// Waits on a condition variable with one of our deadlines.
template <typename Predicate>
bool WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
               os::CDeadline deadline, Predicate isDone) {
    if (!deadline.IsNever())
        return condition.wait_for(lock, deadline.Remaining(), isDone);
    condition.wait(lock, isDone);
    return true;
}

} // namespace gpu
