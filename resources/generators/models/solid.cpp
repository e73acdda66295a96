/*
 * Builds triangle meshes from rings of points and writes them as OBJ text, with the shading baked
 * into texture coordinates. Pebbles, turned profiles and bands all end up in AddSurface, which
 * places the points, joins neighbouring rings and sums up normals. ToObj later normalises these
 * and uses them to pick a spot in the palette: the paint gives the column, the angle to a fixed
 * light the row. The palette image and ToObj therefore have to agree on the number and order of
 * paints.
 */
#include "solid.h"

#include "vrcommon/images/png.h"
#include "vrcommon/math/scalar.h"
#include "vrcore/strings.h"

using vr::HmdVector3_t;

namespace {

constexpr int k_nSegments = 24;
constexpr int k_nRings = 12;
// Five paints get 16 columns each. ToObj aims at the middle of a strip, so filtering does not mix
// in its neighbour.
constexpr int k_nPaletteSide = 80;

constexpr struct {
    float color[3];
    // At 1 the paint has no shading at all, as for Glow. The rows must follow the order of EPaint,
    // whose values index them.
    float flShade; ///< How bright the side away from the light is.
} k_paints[static_cast<int>(EPaint::Count)] = {
    {{232, 234, 238}, 0.45f}, {{74, 78, 88}, 0.40f},  {{64, 170, 226}, 0.55f},
    {{34, 44, 66}, 0.35f},    {{255, 255, 255}, 1.f},
};

float SegmentAngle(int nSegment) {
    return 2 * k_flPi * static_cast<float>(nSegment) / k_nSegments;
}

float SignedPower(float flValue, float flExponent) {
    // Rounding leaves sin(pi) slightly off zero, and a small exponent would magnify that: 1e-7 to
    // the power 0.5 is about 0.0003. Snapping to 0 makes the points of a pole coincide. The sign
    // is set apart because pow gives NaN for a negative base with a fractional exponent.
    return std::abs(flValue) < 1e-5f
               ? 0
               : std::copysign(std::pow(std::abs(flValue), flExponent), flValue);
}

} // namespace

bool WritePalette(const std::string& sPath) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < k_nPaletteSide; ++y) {
        for (int x = 0; x < k_nPaletteSide; ++x) {
            const auto& paint = k_paints[x * std::size(k_paints) / k_nPaletteSide];
            const float flLight = std::lerp(1.0f, paint.flShade, y / (k_nPaletteSide - 1.0f));
            for (const float flChannel : paint.color)
                pixels.push_back(static_cast<uint8_t>(flChannel * flLight));
        }
    }
    return WritePngFile(sPath, k_nPaletteSide, k_nPaletteSide, 3, pixels.data());
}

CSolid& CSolid::AddPebble(const vr::HmdMatrix34_t& placement, const HmdVector3_t& halfSize,
                          float flRoundness, EPaint ePaint) {
    std::vector<HmdVector3_t> points;
    for (int nRing = 0; nRing <= k_nRings; ++nRing) {
        const float flAngle = k_flPi * static_cast<float>(nRing) / k_nRings;
        // An exponent below 1 pushes values towards 1 and so squares the shape: 0.707 at 45
        // degrees becomes 0.841 with 0.5.
        const float flRadius = SignedPower(std::sin(flAngle), flRoundness);
        for (int i = 0; i < k_nSegments; ++i) {
            points.push_back({{flRadius * SignedPower(std::cos(SegmentAngle(i)), flRoundness),
                               flRadius * SignedPower(std::sin(SegmentAngle(i)), flRoundness),
                               SignedPower(std::cos(flAngle), flRoundness)}});
        }
    }
    // The scale applies first, so halfSize is measured along the pebble's own axes, before it is
    // turned.
    AddSurface(placement * Matrix34_FromScale(halfSize), points, ePaint);
    return *this;
}

CSolid& CSolid::AddTurned(const vr::HmdMatrix34_t& placement,
                          const std::vector<vr::HmdVector2_t>& profile, EPaint ePaint) {
    std::vector<HmdVector3_t> points;
    // The order of the points sets the winding: running from +z to -z on the outside makes the
    // faces look outwards. A radius of 0 at an end closes it.
    for (const auto& [point] : profile) {
        for (int i = 0; i < k_nSegments; ++i)
            points.push_back({{point[0] * std::cos(SegmentAngle(i)),
                               point[0] * std::sin(SegmentAngle(i)), point[1]}});
    }
    AddSurface(placement, points, ePaint);
    return *this;
}

CSolid& CSolid::AddRing(const vr::HmdMatrix34_t& placement, float flRadius, float flHalfThickness,
                        float flHalfWidth, EPaint ePaint) {
    std::vector<vr::HmdVector2_t> profile;
    // The last point repeats the first to close the tube. The path goes down the outer side and
    // back up the inner one.
    for (int i = 0; i <= k_nRings; ++i) {
        const float flAngle = 2 * k_flPi * static_cast<float>(i) / k_nRings;
        profile.push_back(
            {{flRadius + flHalfThickness * std::sin(flAngle), flHalfWidth * std::cos(flAngle)}});
    }
    return AddTurned(placement, profile, ePaint);
}

void CSolid::AddSurface(const vr::HmdMatrix34_t& placement, const std::vector<HmdVector3_t>& points,
                        EPaint ePaint) {
    // Rings are joined from here on, so a new shape is not bridged to an earlier one, nor are
    // normals smoothed between them.
    const size_t unFirst = m_vertices.size();
    for (const HmdVector3_t& point : points)
        m_vertices.push_back({Matrix34_TransformPoint(placement, point), {}, ePaint});

    const auto addTriangle = [&](size_t a, size_t b, size_t c) {
        const HmdVector3_t area = Vector_Cross(m_vertices[b].position - m_vertices[a].position,
                                               m_vertices[c].position - m_vertices[a].position);
        // At a pole the ring's points coincide, and one of the two triangles in a segment has no
        // area.
        if (Vector_LengthSquared(area) == 0)
            return;
        for (const size_t unCorner : {a, b, c}) {
            // The cross product grows with the area, so larger faces weigh more in the summed
            // normal.
            m_vertices[unCorner].normal += area;
            m_indices.push_back(unCorner);
        }
    };
    for (size_t unRing = unFirst; unRing + k_nSegments < m_vertices.size(); unRing += k_nSegments) {
        for (size_t i = 0; i < k_nSegments; ++i) {
            const size_t a = unRing + i, b = unRing + (i + 1) % k_nSegments;
            addTriangle(a, a + k_nSegments, b);
            addTriangle(b, a + k_nSegments, b + k_nSegments);
        }
    }
}

CSolid& CSolid::Add(const CSolid& other) {
    // The indices must be shifted before the vertices are added, as the shift is the old vertex
    // count. other has to be a different solid, since the loop reads its indices while these grow.
    for (const size_t unIndex : other.m_indices)
        m_indices.push_back(m_vertices.size() + unIndex);
    m_vertices.insert(m_vertices.end(), other.m_vertices.begin(), other.m_vertices.end());
    return *this;
}

std::string CSolid::ToObj() const {
    const HmdVector3_t toLight = Vector_Normalize(HmdVector3_t{{0.15f, 1, 0.35f}});
    std::string sText = "mtllib palette.mtl\nusemtl palette\n";
    for (const Vertex_t& vertex : m_vertices) {
        const HmdVector3_t normal = Vector_Normalize(vertex.normal);
        const float *p = vertex.position.v, *n = normal.v;
        // The factor 0.47 keeps v between 0.03 and 0.97, inside the texture. OBJ counts v from the
        // bottom, so a lit face reaches the bright top rows.
        sText += FormatString("v %.5f %.5f %.5f\nvn %.3f %.3f %.3f\nvt %.3f %.3f\n", p[0], p[1],
                              p[2], n[0], n[1], n[2],
                              (static_cast<int>(vertex.ePaint) + 0.5) / std::size(k_paints),
                              0.5 + 0.47 * Vector_Dot(normal, toLight));
    }
    for (size_t i = 0; i < m_indices.size(); ++i) {
        // OBJ counts from 1. One index serves for all three lists because each vertex writes one
        // entry to each.
        const size_t unIndex = m_indices[i] + 1;
        sText += FormatString("%s %zu/%zu/%zu%s", i % 3 == 0 ? "f" : "", unIndex, unIndex, unIndex,
                              i % 3 == 2 ? "\n" : "");
    }
    return sText;
}
