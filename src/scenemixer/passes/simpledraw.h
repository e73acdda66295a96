#pragma once

#include "scenemixer/passes/gridmesh.h"

/// Debug lines in standing space, which show for one frame. For the render thread.
class CSimpleDraw {
public:
    struct Batch_t {
        vr::HmdColor_t color;
        std::vector<MeshVertex_t> vertices; ///< Two to a segment.
    };

    /// A line that is subdivided can bend with the lens when it is drawn straight onto the panel.
    void AddLine(const vr::HmdVector3_t& vFrom, const vr::HmdVector3_t& vTo,
                 const vr::HmdColor_t& color, bool bSubdivide = true);
    void AddRay(const vr::HmdVector3_t& vFrom, const vr::HmdVector3_t& vDirection, float flLength,
                const vr::HmdColor_t& color);

    std::span<const Batch_t> GetBatches() const { return m_batches; }
    void Clear() { m_batches.clear(); }

private:
    std::vector<Batch_t> m_batches;
};

/// Appends the line as pairs of vertices; subdivided, ten pairs to the metre.
void AppendLineSegments(std::vector<MeshVertex_t>& vertices, const vr::HmdVector3_t& vFrom,
                        const vr::HmdVector3_t& vTo, bool bSubdivide);
