#pragma once

#include "vrcommon/math/matrix34.h"

#include <string>
#include <vector>

/// The columns of the palette texture that all models share. Its rows run from lit to shaded, so
/// that a model looks solid without any light.
enum class EPaint { Shell, Dark, Accent, Glass, Glow, Count };

bool WritePalette(const std::string& sPath);

/// A mesh put together from simple round shapes.
class CSolid {
public:
    /// flRoundness runs from near 0, a box, to 1, an ellipsoid.
    CSolid& AddPebble(const vr::HmdMatrix34_t& placement, const vr::HmdVector3_t& halfSize,
                      float flRoundness, EPaint ePaint);

    /// Turns a line of (radius, z) points about the z axis. It starts at the +z end.
    CSolid& AddTurned(const vr::HmdMatrix34_t& placement,
                      const std::vector<vr::HmdVector2_t>& profile, EPaint ePaint);

    /// A band about the z axis.
    CSolid& AddRing(const vr::HmdMatrix34_t& placement, float flRadius, float flHalfThickness,
                    float flHalfWidth, EPaint ePaint);

    CSolid& Add(const CSolid& other);

    /// Names the material library "palette.mtl".
    std::string ToObj() const;

private:
    struct Vertex_t {
        vr::HmdVector3_t position, normal;
        EPaint ePaint;
    };

    /// The points are rings of k_nSegments each.
    void AddSurface(const vr::HmdMatrix34_t& placement, const std::vector<vr::HmdVector3_t>& points,
                    EPaint ePaint);

    std::vector<Vertex_t> m_vertices;
    std::vector<size_t> m_indices;
};
