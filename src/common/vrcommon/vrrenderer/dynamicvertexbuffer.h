#pragma once

#include "vrcommon/vrrenderer/ownedresource.h"

/// A vertex buffer that grows with what is uploaded, for geometry such as debug lines.
/// The renderer must outlive it.
class CDynamicVertexBuffer {
public:
    struct Vertex_t {
        vr::HmdVector3_t vPosition;
        vr::HmdVector2_t vUv;
    };
    static_assert(sizeof(Vertex_t) == 20);

    /// With a growth step, in bytes, the capacity at least doubles; without one it grows to
    /// exactly what is needed.
    explicit CDynamicVertexBuffer(uint64_t ulGrowthStep = 0) : m_ulGrowthStep(ulGrowthStep) {}

    /// Returns whether there is a buffer afterwards.
    bool Upload(IVRRenderer* pRenderer, std::span<const Vertex_t> vertices);
    void Release() { *this = CDynamicVertexBuffer(m_ulGrowthStep); }

    IVRRenderer::VertexBuffer* GetVertexBuffer() const { return m_buffer; }
    /// Of the last upload; 0 when that failed.
    uint32_t GetVertexCount() const { return m_unVertexCount; }
    /// In bytes.
    uint64_t GetCapacity() const { return m_buffer ? m_buffer->unSize : 0; }

private:
    uint64_t GetGrownCapacity(uint64_t ulNeeded) const;

    COwnedVertexBuffer m_buffer;
    uint64_t m_ulGrowthStep;
    uint32_t m_unVertexCount = 0;
};
