#include "appcore/adapters/conversions/chaperone.h"

#include "appcore/adapters/latest.h"

#include <algorithm>

namespace vr::adapters {

namespace {

constexpr float k_flFadeDistance = 0.7f;

float GetExtent(const HmdQuad_t& quad, int nAxis) {
    const auto [low, high] = std::ranges::minmax(
        quad.vCorners, {}, [&](const HmdVector3_t& corner) { return corner.v[nAxis]; });
    return high.v[nAxis] - low.v[nAxis];
}

} // namespace

bool GetPlayAreaCorners_001(HmdQuad_t* pCorners) {
    if (!pCorners || !Latest<IVRChaperone>().GetPlayAreaCorners(pCorners))
        return false;
    for (HmdVector3_t& corner : pCorners->vCorners)
        corner.v[2] = -corner.v[2];
    return true;
}

void ReadBoundsColors_002(HmdColor_t* pColors, int32_t nCount) {
    Latest<IVRChaperone>().ReadBoundsColors(pColors, nCount, k_flFadeDistance, nullptr);
}

bool CommitWorkingCopy_001() {
    return Latest<IVRChaperoneSetup>().CommitWorkingCopy(ChaperoneConfiguration_Live);
}

void ReloadChaperoneData_001() {
    Latest<IVRChaperoneSetup>().ReloadChaperoneData(ChaperoneConfiguration_Live);
}

void SetWorkingPlayAreaRect(const HmdQuad_t* pCorners) {
    if (pCorners)
        Latest<IVRChaperoneSetup>().SetWorkingPlayAreaSize(GetExtent(*pCorners, 0),
                                                           GetExtent(*pCorners, 2));
}

} // namespace vr::adapters
