/*
 * Computes a square table of inverse lens distortion for each eye, keeps it for lookups on the CPU
 * and uploads the same values to a texture. The textures have to be created before the tables are
 * filled. A point is then warped by finding its place in the table and blending the four entries
 * around it.
 */
#include "scenemixer/passes/inversedistortion.h"

#include "scenemixer/passes/passsupport.h"
#include "scenemixer/passes/warpmesh.h"
#include "vrcommon/math/vector.h"
#include "vrcore/timer.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr uint32_t k_unLast = CInverseDistortion::k_unSize - 1;
constexpr float k_flMargin = 0.25f;
// The first and last entries lie on the edges of the margin, at -0.25 and 1.25, so 192 entries
// have 191 steps between them.
constexpr float k_flStep = (1 + 2 * k_flMargin) / k_unLast;

/// From a clip coordinate, with y down, to a place among the table's entries.
float Locate(float flClip) {
    // Clip -1.5 falls on entry 0, 0 on 95.5 and 1.5 on entry 191; anything further out is held at
    // the edge.
    const float flPlace = (flClip / 2 + 0.5f + k_flMargin) / k_flStep;
    // NaN, as from 0 / 0, would pass through the clamp and then be cast to an index, so it is sent
    // to entry 0.
    return std::isnan(flPlace) ? 0 : std::clamp(flPlace, 0.0f, float{k_unLast});
}

} // namespace

EVRInitError CInverseDistortion::CreateTextures(IVRRenderer& renderer) {
    for (const EVREye eEye : k_bothEyes) {
        const char* pchName = eEye == Eye_Left ? "InverseDistortUV-L" : "InverseDistortUV-R";
        m_textures[eEye] =
            MakeTexture(renderer, k_unSize, k_unSize,
                        {.eFormat = TextureFormat_R32G32_Float, .pchDebugName = pchName});
        if (!m_textures[eEye])
            return FailInit(VRInitError_Compositor_CreateInverseDistortUVs,
                            "CGraphicsDevice::Init: failed to allocate %s", pchName);
    }
    return VRInitError_None;
}

bool CInverseDistortion::CreateInverseDistortUVs(IVRRenderer& renderer) {
    const double flStart = GetSecondsSinceStart();
    std::vector<DistortionCoordinate_t> grid;
    for (uint32_t unRow = 0; unRow < k_unSize; ++unRow) {
        for (uint32_t unColumn = 0; unColumn < k_unSize; ++unColumn)
            grid.push_back({unColumn * k_flStep - k_flMargin, unRow * k_flStep - k_flMargin});
    }
    for (const EVREye eEye : k_bothEyes) {
        std::vector<DistortionCoordinate_t> table(grid.size());
        if (!VRRenderer::BatchedComputeDistortion(eEye, DistortionChannel_InverseGreen, true, grid,
                                                  table))
            return false;
        // An eye's texture and table are replaced only once its own computation has succeeded; a
        // failure leaves that eye as it was.
        renderer.UpdateTexture(m_textures[eEye], table.data());
        m_tables[eEye] = std::move(table);
    }
    LogInfo("CGraphicsDevice::CreateInverseDistortUVs: finished in %f seconds",
            GetSecondsSinceStart() - flStart);
    return true;
}

void CInverseDistortion::ApplyScreenWarp(EVREye eEye, HmdVector4_t& vPoint) const {
    const std::vector<DistortionCoordinate_t>& table = m_tables[eEye];
    if (table.empty())
        return;

    auto& [x, y, z, w] = vPoint.v;
    const float flColumn = Locate(x / w);
    // The table's rows run downwards while clip y runs upwards, hence the sign.
    const float flRow = Locate(-y / w);
    const auto unColumn = static_cast<uint32_t>(flColumn);
    const auto unRow = static_cast<uint32_t>(flRow);
    const auto readRow = [&](uint32_t unAt) {
        // At the last row or column the next entry would be outside the table; the last one is
        // read twice instead, with a blend weight of 0.
        const DistortionCoordinate_t* pRow = &table[std::min(unAt, k_unLast) * k_unSize];
        const DistortionCoordinate_t left = pRow[unColumn];
        const DistortionCoordinate_t right = pRow[std::min(unColumn + 1, k_unLast)];
        return Vector_Lerp<HmdVector2_t>({{left.u, left.v}}, {{right.u, right.v}},
                                         flColumn - unColumn);
    };
    // Multiplying by w undoes the later perspective divide, so the point lands on the table's
    // value while z and w stay as they were.
    const HmdVector2_t vWarped = Vector_Lerp(readRow(unRow), readRow(unRow + 1), flRow - unRow) * w;
    x = vWarped.v[0];
    y = vWarped.v[1];
}
