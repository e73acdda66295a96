#include "trackhub/core/devices/handselection.h"

#include <algorithm>
#include <tuple>
#include <vector>

using namespace vr;

namespace {

constexpr TrackedDeviceIndex_t k_unNobody = k_unTrackedDeviceIndexInvalid;

TrackedDeviceIndex_t SelectByHint(std::span<const HandCandidate_t> candidates,
                                  ETrackedControllerRole eHand, TrackedDeviceIndex_t unCurrent) {
    const auto Rank = [=](const HandCandidate_t& candidate) {
        return std::tuple(candidate.eHint == eHand, candidate.nPriority,
                          candidate.unDevice == unCurrent);
    };
    const auto best = std::ranges::max_element(candidates, {}, Rank);
    return best != candidates.end() && best->eHint == eHand ? best->unDevice : k_unNobody;
}

} // namespace

Hands_t SelectHands(std::span<const HandCandidate_t> candidates, const Hands_t& current) {
    Hands_t hands{SelectByHint(candidates, TrackedControllerRole_LeftHand, current.unLeft),
                  SelectByHint(candidates, TrackedControllerRole_RightHand, current.unRight)};

    std::vector<HandCandidate_t> spare;
    for (const HandCandidate_t& candidate : candidates) {
        if (candidate.eHint != TrackedControllerRole_Invalid)
            continue;
        if (candidate.unDevice == current.unLeft && hands.unLeft == k_unNobody)
            hands.unLeft = candidate.unDevice;
        else if (candidate.unDevice == current.unRight && hands.unRight == k_unNobody)
            hands.unRight = candidate.unDevice;
        else
            spare.push_back(candidate);
    }
    std::ranges::stable_sort(spare, std::greater(), &HandCandidate_t::nPriority);
    if (spare.size() >= 2 && hands == Hands_t{} && spare[1].flRightOfHead > spare[0].flRightOfHead)
        std::swap(spare[0], spare[1]);

    for (const HandCandidate_t& candidate : spare) {
        const bool bAloneOnTheLeft = spare.size() == 1 && candidate.flRightOfHead < 0;
        if (hands.unRight == k_unNobody && !(bAloneOnTheLeft && hands.unLeft == k_unNobody))
            hands.unRight = candidate.unDevice;
        else if (hands.unLeft == k_unNobody)
            hands.unLeft = candidate.unDevice;
    }
    return hands;
}
