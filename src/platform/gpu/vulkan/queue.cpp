/*
 * Submits batches to one Vulkan queue and runs their follow-up actions on a thread, in the order
 * they were pushed. Submit sends work at once unless something held is still queued; then the
 * thread sends it when its turn comes, after any gate before it. m_mutex guards the list and
 * m_vulkanMutex the VkQueue, which callers and the thread both use. Once a submission or a fence
 * wait fails, m_bLost stops further sending and waiting, but the actions still run.
 */
#include "gpu/vulkan/queue.h"

namespace gpu {
namespace {

/// How often a closed gate looks whether the device is going away.
constexpr std::chrono::milliseconds k_gateSlice{20};

} // namespace

EResult CommandSet_t::Init(const CLogicalDevice& vk) {
    const VkCommandPoolCreateInfo poolInfo{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                           .flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT,
                                           .queueFamilyIndex = vk.GetAdapter().unQueueFamily};
    GPU_TRY(GPU_CREATE(vk, vkCreateCommandPool, poolInfo, pool));
    const VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    GPU_TRY(GPU_CREATE(vk, vkCreateFence, fenceInfo, fence));
    const VkCommandBufferAllocateInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                           .commandPool = pool,
                                           .commandBufferCount =
                                               static_cast<uint32_t>(buffers.size())};
    return Check(vk.vkAllocateCommandBuffers(vk, &info, buffers.data()),
                 "vkAllocateCommandBuffers");
}

void BeginCommands(const CLogicalDevice& vk, VkCommandBuffer commands) {
    const VkCommandBufferBeginInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                        .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    Check(vk.vkBeginCommandBuffer(commands, &info), "vkBeginCommandBuffer");
}

CQueue::CQueue(const CLogicalDevice& vk) : m_vk(vk) {
    // The queue handle must be there before the thread starts, as the thread may send work with
    // it.
    vk.vkGetDeviceQueue(vk, vk.GetAdapter().unQueueFamily, 0, &m_queue);
    m_thread = std::thread([this] { Run(); });
}

// The thread finishes the items still listed before it ends. A second call does nothing, as the
// thread is no longer joinable.
void CQueue::Stop() {
    if (!m_thread.joinable())
        return;
    {
        // Setting the flag under the lock keeps the thread from missing it between its check and
        // its sleep.
        const std::scoped_lock lock(m_mutex);
        m_bStopping = true;
    }
    m_pushed.notify_one();
    m_thread.join();
}

void CQueue::Submit(const Work_t& work, Action onFinished) {
    const bool bHeld = m_unHeld > 0;
    // Sent before it is pushed, because the thread waits for the fence as soon as it reaches the
    // item.
    if (!bHeld)
        Send(work);
    Push({.work = work, .action = std::move(onFinished), .bHeld = bHeld});
}

void CQueue::AddGate(Gate isOpen) {
    Push({.isOpen = std::move(isOpen), .bHeld = true});
}

void CQueue::Then(Action action) {
    std::unique_lock lock(m_mutex);
    // An item leaves the list after its action has run, so an empty list means that all earlier
    // work is done. The action then runs on the caller's thread, unlocked, so that it may use the
    // queue itself.
    const bool bIdle = m_items.empty();
    lock.unlock();
    if (bIdle)
        action();
    else
        Push({.action = std::move(action)});
}

void CQueue::Push(Item_t item) {
    m_unHeld += item.bHeld;
    {
        const std::scoped_lock lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    m_pushed.notify_one();
}

bool CQueue::WaitUntilEmpty(os::CDeadline deadline) {
    std::unique_lock lock(m_mutex);
    return WaitUntil(m_emptied, lock, deadline, [this] { return m_items.empty(); });
}

void CQueue::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_pushed.wait(lock, [this] { return !m_items.empty() || m_bStopping; });
        if (m_items.empty())
            return;
        {
            // The emptied item stays at the front while it is processed, so that Then and
            // WaitUntilEmpty still see it as pending. The inner scope destroys the action and what
            // it captured before the lock is taken again.
            Item_t item = std::move(m_items.front());
            lock.unlock();
            Process(item);
        }
        lock.lock();
        m_items.pop_front();
        if (m_items.empty())
            m_emptied.notify_all();
    }
}

void CQueue::Process(Item_t& item) {
    if (item.isOpen) {
        // Stopping counts as opening the gate, or Stop could wait for ever in join.
        while (!item.isOpen(k_gateSlice) && !m_bStopping) {
        }
    } else if (item.bHeld) {
        Send(item.work);
    }
    // Lowered after the work is sent: any sooner, a new Submit could see zero and overtake it.
    m_unHeld -= item.bHeld;

    if (item.work.fence)
        WaitForFence(item.work.fence);
    if (item.action)
        item.action();
}

void CQueue::Send(const Work_t& work) {
    if (m_bLost)
        return;
    // The semaphore holds back the transfer stage; earlier stages may start before it is
    // signalled.
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    const VkSubmitInfo info{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                            .waitSemaphoreCount = work.waitBeforeCopies ? 1u : 0u,
                            .pWaitSemaphores = &work.waitBeforeCopies,
                            .pWaitDstStageMask = &waitStage,
                            .commandBufferCount = static_cast<uint32_t>(work.commands.size()),
                            .pCommandBuffers = work.commands.data(),
                            .signalSemaphoreCount = work.signal ? 1u : 0u,
                            .pSignalSemaphores = &work.signal};
    m_vk.Count(&CLogicalDevice::Counters_t::ulSubmissions);
    // Vulkan requires that a queue is not used from two threads at once.
    const std::scoped_lock lock(m_vulkanMutex);
    if (Check(m_vk.vkQueueSubmit(m_queue, 1, &info, work.fence), "vkQueueSubmit") != EResult::Ok)
        m_bLost = true;
    if (work.ulNumber)
        m_ulSent = work.ulNumber;
}

void CQueue::WaitForFence(VkFence fence) {
    if (!m_bLost && Check(m_vk.vkWaitForFences(m_vk, 1, &fence, VK_TRUE, UINT64_MAX),
                          "vkWaitForFences") != EResult::Ok)
        m_bLost = true;
}

// Bypasses the list, so the commands may run ahead of held work. It blocks until they finish,
// since the pool and the fence are destroyed with the set on return.
EResult CQueue::RunNow(const std::function<void(VkCommandBuffer)>& record) {
    CommandSet_t set;
    GPU_TRY(set.Init(m_vk));
    const VkCommandBuffer commands = set.buffers.front();
    BeginCommands(m_vk, commands);
    record(commands);
    GPU_TRY(Check(m_vk.vkEndCommandBuffer(commands), "vkEndCommandBuffer"));
    Send({.commands = {&commands, 1}, .fence = set.fence});
    WaitForFence(set.fence);
    return GetStatus();
}

VkResult CQueue::Present(const VkPresentInfoKHR& info) {
    if (m_bLost)
        return VK_ERROR_DEVICE_LOST;
    const std::scoped_lock lock(m_vulkanMutex);
    return m_vk.vkQueuePresentKHR(m_queue, &info);
}

// Holds the mutex throughout, so other submissions and presents wait until the queue is idle.
void CQueue::WaitForPresents() {
    const std::scoped_lock lock(m_vulkanMutex);
    m_vk.vkQueueWaitIdle(m_queue);
}

} // namespace gpu
