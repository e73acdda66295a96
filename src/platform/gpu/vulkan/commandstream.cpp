/*
 * Works out the barriers of a command buffer from the use that each command declares. Require
 * looks the subresource up in m_active and adds the change of use to the pending stages, masks and
 * image barriers; PrepareCopy or PrepareShaders then records all of that as one pipeline barrier.
 * A subresource that is not in m_active counts as being at rest.
 */
#include "gpu/vulkan/commandstream.h"

#include "gpu/vulkan/queue.h"

#include <algorithm>

namespace gpu {
namespace {

/// Keeps the search short during a long run of copies.
constexpr size_t k_unMostActive = 64;

} // namespace

void CCommandStream::Begin(VkCommandBuffer commands) {
    m_commands = commands;
    BeginCommands(m_vk, commands);
}

VkCommandBuffer CCommandStream::Finish() {
    // Nothing is newly required here, so all that is active goes back to rest and the next command
    // buffer starts with an empty list.
    PrepareShaders();
    return std::exchange(m_commands, VK_NULL_HANDLE);
}

void CCommandStream::Require(const ImageRange_t& range, EUse eUse) {
    // Each layer gets its own entry, since the layers of one image can be in different uses.
    for (uint32_t i = 0; i < range.unLayerCount; ++i)
        Require({range.pImage, range.pImage, range.unFirstMip, range.unFirstLayer + i}, eUse);
}

void CCommandStream::Require(CBufferStorage& buffer, EUse eUse) {
    // Copies read a buffer in its resting state, so a source has no use of its own to return from.
    Require({&buffer, nullptr, 0, 0}, eUse == EUse::CopySource ? EUse::Rest : eUse);
}

void CCommandStream::Require(const Active_t& wanted, EUse eUse) {
    const auto found = std::ranges::find_if(m_active, [&](const Active_t& active) {
        return active.pStorage == wanted.pStorage && active.unMip == wanted.unMip &&
               active.unLayer == wanted.unLayer;
    });
    Active_t& active = found != m_active.end() ? *found : m_active.emplace_back(wanted);
    // The first Require of a subresource after a barrier decides its use; repeats before the next
    // barrier change nothing.
    if (!std::exchange(active.bRequired, true))
        Transition(active, eUse);
}

void CCommandStream::Transition(Active_t& active, EUse eUse) {
    const auto getAccess = active.pImage ? GetImageAccess : GetBufferAccess;
    const Access_t before = getAccess(active.eUse);
    const Access_t after = getAccess(eUse);
    // Repeated reads need no barrier, but a write after a write does, even in the same use, to
    // keep the two in order.
    if (active.eUse == eUse && !before.writes)
        return;

    m_stagesBefore |= before.stages;
    m_stagesAfter |= after.stages;
    if (active.pImage) {
        m_imageBarriers.push_back(
            active.pImage->MakeBarrier(active.eUse, eUse, active.unMip, active.unLayer));
    } else {
        // One memory barrier covers all buffers, so their masks are merged.
        m_bufferBarrier.srcAccessMask |= before.writes;
        m_bufferBarrier.dstAccessMask |= after.reads | after.writes;
    }
    active.eUse = eUse;
}

void CCommandStream::PrepareCopy() {
    if (m_active.size() > k_unMostActive)
        PrepareShaders();
    else
        RecordBarrier();
}

void CCommandStream::PrepareShaders() {
    for (Active_t& active : m_active) {
        if (!active.bRequired)
            Transition(active, EUse::Rest);
    }
    RecordBarrier();
}

void CCommandStream::RecordBarrier() {
    // This comes before the early return because the flags must be cleared for the next command
    // even when no barrier is due.
    std::erase_if(m_active, [](const Active_t& active) { return active.eUse == EUse::Rest; });
    for (Active_t& active : m_active)
        active.bRequired = false;
    if (!m_stagesAfter)
        return;

    m_vk.vkCmdPipelineBarrier(m_commands, m_stagesBefore, m_stagesAfter, 0,
                              m_bufferBarrier.dstAccessMask ? 1 : 0, &m_bufferBarrier, 0, nullptr,
                              static_cast<uint32_t>(m_imageBarriers.size()),
                              m_imageBarriers.data());
    m_stagesBefore = m_stagesAfter = 0;
    m_bufferBarrier.srcAccessMask = m_bufferBarrier.dstAccessMask = 0;
    m_imageBarriers.clear();
}

} // namespace gpu
