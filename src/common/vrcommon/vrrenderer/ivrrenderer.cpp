/*
 * Holds the parts of the renderer interface that do not depend on the graphics API: resizing
 * buffers through the virtual create and destroy calls, asserting defaults for operations that a
 * backend may lack, and the shader checks for draws and dispatches.
 */
#include "vrcommon/vrrenderer/ivrrenderer.h"

#include "vrcommon/vrrenderer/shadertable.h"
#include "vrcore/assert.h"

void VRRenderer::AssertNotD3D11Object() {
    VR_ASSERT_FAILED("This is not a D3D11 object");
}

void VRRenderer::AssertNotVulkanObject() {
    VR_ASSERT_FAILED("This is not a Vulkan object");
}

void IVRRenderer::ResizeVertexBuffer(VertexBuffer*& pVertexBuffer, uint32_t unSize) {
    // Any other size, even a smaller one, replaces the buffer, so its contents are lost and
    // pointers to it held elsewhere go stale.
    if (pVertexBuffer && pVertexBuffer->unSize == unSize)
        return;
    DestroyVertexBuffer(pVertexBuffer);
    // Null if creation fails; the old buffer is gone by then.
    pVertexBuffer = CreateVertexBuffer(unSize);
}

void IVRRenderer::ResizeIndexBuffer(IndexBuffer*& pIndexBuffer, uint32_t unSize) {
    if (pIndexBuffer && pIndexBuffer->unSize == unSize)
        return;
    DestroyIndexBuffer(pIndexBuffer);
    pIndexBuffer = CreateIndexBuffer(unSize);
}

void IVRRenderer::ResizeConstantBuffer(ConstantBuffer*& pBuffer, uint32_t unSize) {
    if (pBuffer && pBuffer->unSize == unSize)
        return;
    DestroyConstantBuffer(pBuffer);
    pBuffer = CreateConstantBuffer(unSize);
}

void IVRRenderer::UpdateConstantBufferRegion(ConstantBuffer*, const void*, uint32_t, uint32_t) {
    VR_ASSERT(false);
}

void IVRRenderer::InsertRenderTargetBarrier() {
    VR_ASSERT(false);
}

void IVRRenderer::ReloadShaders() {
    LogInfo("***** Reloading Shaders Begin\n");
    RecreateShaders();
    LogInfo("***** Reloading Shaders End\n");
}

bool IVRRenderer::HasValidShaders(const DrawDesc& desc) {
    // The cast turns a negative id into a huge one, so a single comparison covers both ends of the
    // range.
    const bool bVertex = uint32_t(desc.eVertexShader) < VS_Count;
    const bool bPixel = uint32_t(desc.ePixelShader) < PS_Count;
    VR_ASSERT_MSG(bVertex, "eVS < VS_Count");
    VR_ASSERT_MSG(bPixel, "ePS < PS_Count");
    // Comes after both asserts, so that two bad ids are both reported, and before the ids are used
    // with the shader tables.
    if (!bVertex || !bPixel)
        return false;
    ReportPlaceholderShader(k_vertexShaders, desc.eVertexShader);
    ReportPlaceholderShader(k_pixelShaders, desc.ePixelShader);
    return true;
}

bool IVRRenderer::HasValidShaders(const DispatchDesc& desc) {
    const bool bCompute = uint32_t(desc.eComputeShader) < CS_Count;
    VR_ASSERT_MSG(bCompute, "eCS < CS_Count");
    if (bCompute)
        ReportPlaceholderShader(k_computeShaders, desc.eComputeShader);
    return bCompute;
}
