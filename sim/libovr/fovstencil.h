#pragma once

#include "outside/libovr.h"

#include <optional>
#include <vector>

/// The meshes that mask an eye's image to what its lens shows: an ellipse about the optical axis,
/// whose radius in tangents follows the field of view. Coordinates are in the unit square of the
/// eye's image, from the top left or, with the flag, the bottom left.
class CFovStencil {
public:
    static constexpr uint32_t k_unRimPoints = 32;

    /// Null for an unknown stencil type.
    static std::optional<CFovStencil> Make(const OvrFovStencilDesc_t& desc);

    /// As the runtime hands a mesh out: the used counts always, the data when it fits.
    void Fill(OvrFovStencilMeshBuffer_t& mesh) const;

    /// Spoils the mesh, as a faulty runtime might.
    void PointLastIndexPastVertices();

private:
    CFovStencil() = default;

    std::vector<OvrVector2f_t> m_vertices;
    std::vector<uint16_t> m_indices;
};
