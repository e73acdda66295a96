#pragma once

#include "tandril/initerror.h"
#include "vrcommon/vrrenderer/ownedresource.h"

/// The vertex buffer and 16-bit index buffer of one mesh. The renderer must outlive them.
class CSGMeshBuffers {
public:
    /// Fails when a mesh is held already, and otherwise leaves none behind on failure.
    vr::EVRInitError Create(IVRRenderer* pRenderer, const void* pVertices, uint32_t unVertexBytes,
                            const uint16_t* pIndices, uint32_t unIndexCount);

    /// Replaces the mesh, keeping a buffer whose size stays the same. An empty mesh releases the
    /// buffers. ulTag is the caller's own, to tell later which content this is.
    bool Update(IVRRenderer* pRenderer, const void* pVertices, uint32_t unVertexBytes,
                const uint16_t* pIndices, uint32_t unIndexCount, uint64_t ulTag = 0);

    void Release() { *this = {}; }

    IVRRenderer::VertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }
    IVRRenderer::IndexBuffer* GetIndexBuffer() const { return m_indexBuffer; }
    /// 0 while no mesh is held.
    uint32_t GetIndexCount() const { return m_unIndexCount; }
    uint64_t GetTag() const { return m_ulTag; }

private:
    vr::EVRInitError Fill(IVRRenderer& renderer, const void* pVertices, uint32_t unVertexBytes,
                          const uint16_t* pIndices, uint32_t unIndexCount);

    COwnedVertexBuffer m_vertexBuffer;
    COwnedIndexBuffer m_indexBuffer;
    uint32_t m_unIndexCount = 0;
    uint64_t m_ulTag = 0;
};
