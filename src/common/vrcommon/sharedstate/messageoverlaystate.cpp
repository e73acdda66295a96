/*
 * A fixed ring of requests in shared memory: pushes go in behind the newest, while peeks and pops
 * work at the head.
 */
#include "vrcommon/sharedstate/messageoverlaystate.h"

#include "vrcore/process.h"

#include <algorithm>

bool VRMessageOverlayState_t::Push(const vr::MessageOverlayRequest_t& request) {
    if (unCount >= k_unCapacity)
        return false;
    // With the head at 14 and 3 waiting, the new request lands in slot 17 % 16 = 1.
    requests[(unHead + unCount++) % k_unCapacity] = request;
    return true;
}

const vr::MessageOverlayRequest_t& VRMessageOverlayState_t::Peek() const {
    return unCount ? requests[unHead % k_unCapacity] : k_noRequest;
}

void VRMessageOverlayState_t::Pop() {
    if (unCount == 0)
        return;
    requests[unHead % k_unCapacity] = k_noRequest;
    unHead = --unCount ? (unHead + 1) % k_unCapacity : 0;
}

void VRMessageOverlayState_t::Purge() {
    unCount = std::min(unCount, k_unCapacity);
    for (uint32_t unLeft = unCount; unLeft > 0; --unLeft) {
        // A copy, because Pop overwrites the slot that Peek refers to. Going once round the ring
        // keeps the survivors in order.
        const vr::MessageOverlayRequest_t request = Peek();
        Pop();
        if (IsProcessRunning(request.unProcessId))
            Push(request);
    }
}

std::string GetMessageOverlayKey(uint32_t unProcessId) {
    return "system.messageoverlay.clientpid." + std::to_string(unProcessId);
}
