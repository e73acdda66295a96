#pragma once

#include "support/waitfor.h"
#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace support {

/// Commits a square play area centred on the standing origin, its walls 2.4 m high.
inline void CommitSquarePlayArea(float flHalfSize) {
    vr::IVRChaperoneSetup& setup = *vr::VRChaperoneSetup();
    const vr::HmdVector2_t corners[] = {{{-flHalfSize, -flHalfSize}},
                                        {{flHalfSize, -flHalfSize}},
                                        {{flHalfSize, flHalfSize}},
                                        {{-flHalfSize, flHalfSize}}};
    setup.SetWorkingPerimeter(corners, std::size(corners));
    std::vector<vr::HmdQuad_t> walls;
    for (size_t i = 0; i < std::size(corners); ++i) {
        const vr::HmdVector2_t a = corners[i], b = corners[(i + 1) % std::size(corners)];
        walls.push_back({{{{a.v[0], 0, a.v[1]}},
                          {{a.v[0], 2.4f, a.v[1]}},
                          {{b.v[0], 2.4f, b.v[1]}},
                          {{b.v[0], 0, b.v[1]}}}});
    }
    setup.SetWorkingCollisionBoundsInfo(walls.data(), walls.size());
    setup.SetWorkingPlayAreaSize(2 * flHalfSize, 2 * flHalfSize);
    ASSERT_TRUE(setup.CommitWorkingCopy(vr::ChaperoneConfiguration_Live));
}

/// Waits until the live play area has this many walls, as the server gives them to every reader.
[[nodiscard]] inline bool WaitForLiveWalls(uint32_t unCount) {
    return WaitFor([unCount] {
        uint32_t unWalls = 0;
        vr::VRChaperoneSetup()->GetLiveCollisionBoundsInfo(nullptr, &unWalls);
        return unWalls == unCount;
    });
}

} // namespace support
