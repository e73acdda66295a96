/*
 * Loads one mesh into a vertex buffer and an index buffer through the renderer. Create and Update
 * differ in what they accept, but both end in Fill, which sizes the buffers, checks them and then
 * uploads. A nonzero index count is what marks a mesh as held, so it is set last and cleared
 * together with the buffers.
 */
#include "vrcommon/vrrenderer/meshbuffers.h"

vr::EVRInitError CSGMeshBuffers::Create(IVRRenderer* pRenderer, const void* pVertices,
                                        uint32_t unVertexBytes, const uint16_t* pIndices,
                                        uint32_t unIndexCount) {
    if (m_unIndexCount != 0)
        return vr::VRInitError_Compositor_CreateOverlayAlreadyInitialized;
    if (!pRenderer || !pVertices || !pIndices || unVertexBytes == 0 || unIndexCount == 0)
        return vr::VRInitError_Compositor_CreateOverlayInvalidCall;
    return Fill(*pRenderer, pVertices, unVertexBytes, pIndices, unIndexCount);
}

bool CSGMeshBuffers::Update(IVRRenderer* pRenderer, const void* pVertices, uint32_t unVertexBytes,
                            const uint16_t* pIndices, uint32_t unIndexCount, uint64_t ulTag) {
    if (!pRenderer)
        return false;
    if (unVertexBytes == 0 || unIndexCount == 0) {
        Release();
        return true;
    }
    if (Fill(*pRenderer, pVertices, unVertexBytes, pIndices, unIndexCount) != vr::VRInitError_None)
        return false;
    // Reached only when Fill succeeded; a failed Fill has already released everything, the
    // previous mesh and its tag included.
    m_ulTag = ulTag;
    return true;
}

vr::EVRInitError CSGMeshBuffers::Fill(IVRRenderer& renderer, const void* pVertices,
                                      uint32_t unVertexBytes, const uint16_t* pIndices,
                                      uint32_t unIndexCount) {
    // Slot hands out the owned pointer by reference, so a resize that puts another buffer or null
    // there is seen by the check below. Six indices ask for 12 bytes.
    renderer.ResizeIndexBuffer(m_indexBuffer.Slot(renderer), unIndexCount * sizeof(uint16_t));
    renderer.ResizeVertexBuffer(m_vertexBuffer.Slot(renderer), unVertexBytes);
    if (!m_indexBuffer || !m_vertexBuffer) {
        const vr::EVRInitError eError = m_indexBuffer
                                            ? vr::VRInitError_Compositor_CreateOverlayVertexBuffer
                                            : vr::VRInitError_Compositor_CreateOverlayIndexBuffer;
        Release();
        return eError;
    }
    renderer.UpdateIndexBuffer(m_indexBuffer, pIndices);
    renderer.UpdateVertexBuffer(m_vertexBuffer, pVertices);
    m_unIndexCount = unIndexCount;
    return vr::VRInitError_None;
}
