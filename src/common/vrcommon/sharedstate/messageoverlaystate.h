#pragma once

#include "tandril/internal/overlayinternal.h"
#include "vrcore/ipc/sharedblock.h"

#include <array>
#include <optional>
#include <string>

/// The messages that wait for the user's answer, oldest first. Never locked together with the
/// system layer's block.
struct VRMessageOverlayState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_MessageOverlay", "VRMessageOverlay_SharedMutex"};
    static constexpr uint32_t k_unCapacity = 16;
    static constexpr vr::MessageOverlayRequest_t k_noRequest{
        .unProcessId = vr::MessageOverlayRequest_t::k_unNoProcess};

    uint32_t unCount;
    uint32_t unHead;
    std::array<vr::MessageOverlayRequest_t, k_unCapacity> requests;

    /// False when the ring is full.
    bool Push(const vr::MessageOverlayRequest_t& request);
    const vr::MessageOverlayRequest_t& Peek() const;
    void Pop();
    /// Removes the requests of processes that have ended.
    void Purge();
};
static_assert(sizeof(VRMessageOverlayState_t) == 98376);

/// Of the overlay on which that process gets its answers.
std::string GetMessageOverlayKey(uint32_t unProcessId);
