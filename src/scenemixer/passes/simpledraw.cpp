/*
 * Turns lines and rays into pairs of vertices, gathered in batches of one colour each, which stay
 * until Clear empties them.
 */
#include "scenemixer/passes/simpledraw.h"

#include "vrcommon/math/vector.h"

#include <cstring>

using namespace vr;

void AppendLineSegments(std::vector<MeshVertex_t>& vertices, const HmdVector3_t& vFrom,
                        const HmdVector3_t& vTo, bool bSubdivide) {
    constexpr float k_flSegmentsPerMeter = 10;
    constexpr float k_flMostSegments = 10000;
    const float flWanted = bSubdivide ? Vector_Distance(vFrom, vTo) * k_flSegmentsPerMeter : 1;
    // Short lines still get one segment and very long ones stop at 10000. The fraction is dropped:
    // 0.25 m asks for 2.5 and gets 2 segments, which is 4 vertices.
    const float flSegments = std::trunc(std::fmin(std::fmax(flWanted, 1.0f), k_flMostSegments));
    for (float flSegment = 0; flSegment < flSegments; ++flSegment) {
        vertices.push_back({Vector_Lerp(vFrom, vTo, flSegment / flSegments), {}});
        vertices.push_back({Vector_Lerp(vFrom, vTo, (flSegment + 1) / flSegments), {}});
    }
}

void CSimpleDraw::AddLine(const HmdVector3_t& vFrom, const HmdVector3_t& vTo,
                          const HmdColor_t& color, bool bSubdivide) {
    // Only the last batch is compared, so lines in red, blue and red again make three batches and
    // keep their order.
    if (m_batches.empty() || std::memcmp(&m_batches.back().color, &color, sizeof(color)) != 0)
        m_batches.push_back({color, {}});
    AppendLineSegments(m_batches.back().vertices, vFrom, vTo, bSubdivide);
}

void CSimpleDraw::AddRay(const HmdVector3_t& vFrom, const HmdVector3_t& vDirection, float flLength,
                         const HmdColor_t& color) {
    AddLine(vFrom, vFrom + Vector_Normalize(vDirection) * flLength, color);
}
