// CD3D11VRRenderer's vertex, index and constant buffers.

#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcommon/vrrenderer/d3d11/sharedhandles.h"
#include "vrcore/assert.h"

using D3D11VRRenderer::GetNative;

namespace {

template <class TBuffer>
TBuffer* WrapBuffer(const gpu::CRef<gpu::IBuffer>& pNative) {
    TBuffer* pBuffer = D3D11VRRenderer::Wrap<TBuffer>(pNative);
    if (pBuffer)
        pBuffer->unSize = pNative->GetDesc().unSize;
    return pBuffer;
}

template <class TBuffer>
TBuffer* CreateBuffer(gpu::IDevice& device, gpu::BufferDesc_t desc, uint64_t* pulSharedHandle) {
    if (pulSharedHandle)
        desc.unMiscFlags |= gpu::Misc_Shared;
    const gpu::CRef<gpu::IBuffer> pNative = device.CreateBuffer(desc);
    if (pulSharedHandle)
        *pulSharedHandle = pNative ? pNative->GetSharedHandle() : 0;
    return WrapBuffer<TBuffer>(pNative);
}

template <class TBuffer>
TBuffer* ImportBuffer(gpu::IDevice& device, uint64_t ulSharedHandle) {
    gpu::CRef<gpu::IBuffer> pNative;
    OpenSharedResourceHandle(device, ulSharedHandle, pNative);
    return WrapBuffer<TBuffer>(pNative);
}

/// False when the data does not fit.
bool UpdateBuffer(gpu::IContext& context, gpu::IBuffer* pBuffer, const void* pData,
                  uint32_t unSize) {
    if (!pBuffer)
        return true;
    const uint32_t unBufferSize = pBuffer->GetDesc().unSize;
    if (unSize > unBufferSize)
        return false;
    context.UpdateBuffer(*pBuffer, 0,
                         {static_cast<const std::byte*>(pData), unSize ? unSize : unBufferSize});
    return true;
}

} // namespace

IVRRenderer::VertexBuffer* CD3D11VRRenderer::CreateVertexBuffer(uint32_t unSize,
                                                                uint64_t* pulSharedHandle) {
    return CreateBuffer<D3D11VRRenderer::VertexBuffer>(
        *m_pDevice, {.unSize = unSize, .unBindFlags = gpu::Bind_VertexBuffer}, pulSharedHandle);
}

IVRRenderer::VertexBuffer*
CD3D11VRRenderer::ImportVertexBufferFromSharedHandle(uint64_t ulSharedHandle) {
    return ImportBuffer<D3D11VRRenderer::VertexBuffer>(*m_pDevice, ulSharedHandle);
}

void CD3D11VRRenderer::UpdateVertexBuffer(VertexBuffer* pVertexBuffer, const void* pData,
                                          uint32_t unSizeInBytes) {
    if (!UpdateBuffer(GetCurrentContext(), GetNative(pVertexBuffer), pData, unSizeInBytes))
        VR_ASSERT_FAILED("unSizeInBytes <= pVertexBuffer->AsD3D11()->unSize");
}

IVRRenderer::IndexBuffer* CD3D11VRRenderer::CreateIndexBuffer(uint32_t unSize,
                                                              uint64_t* pulSharedHandle) {
    return CreateBuffer<D3D11VRRenderer::IndexBuffer>(
        *m_pDevice, {.unSize = unSize, .unBindFlags = gpu::Bind_IndexBuffer}, pulSharedHandle);
}

IVRRenderer::IndexBuffer*
CD3D11VRRenderer::ImportIndexBufferFromSharedHandle(uint64_t ulSharedHandle) {
    return ImportBuffer<D3D11VRRenderer::IndexBuffer>(*m_pDevice, ulSharedHandle);
}

void CD3D11VRRenderer::UpdateIndexBuffer(IndexBuffer* pIndexBuffer, const void* pData,
                                         uint32_t unSizeInBytes) {
    if (!UpdateBuffer(GetCurrentContext(), GetNative(pIndexBuffer), pData, unSizeInBytes))
        VR_ASSERT_FAILED("unSizeInBytes <= pIndexBuffer->AsD3D11()->unSize");
}

IVRRenderer::ConstantBuffer* CD3D11VRRenderer::CreateConstantBuffer(uint32_t unSize,
                                                                    uint64_t* pulSharedHandle,
                                                                    EBufferUsage eUsage,
                                                                    ECPUAccess eCPUAccess, bool) {
    gpu::BufferDesc_t desc{.unSize = unSize};
    if (eUsage == BufferUsage_Staging) {
        desc.eUsage = gpu::EUsage::Staging;
    } else {
        desc.eUsage = eUsage == BufferUsage_Dynamic ? gpu::EUsage::Dynamic : gpu::EUsage::Default;
        desc.unBindFlags = gpu::Bind_ConstantBuffer;
    }
    if (eCPUAccess & CPUAccess_Write)
        desc.unCpuAccessFlags |= gpu::CpuAccess_Write;
    if (eCPUAccess & CPUAccess_Read)
        desc.unCpuAccessFlags |= gpu::CpuAccess_Read;
    return CreateBuffer<D3D11VRRenderer::ConstantBuffer>(*m_pDevice, desc, pulSharedHandle);
}

IVRRenderer::ConstantBuffer*
CD3D11VRRenderer::ImportConstantBufferFromSharedHandle(uint64_t ulSharedHandle) {
    return ImportBuffer<D3D11VRRenderer::ConstantBuffer>(*m_pDevice, ulSharedHandle);
}

void CD3D11VRRenderer::UpdateConstantBuffer(ConstantBuffer* pBuffer, const void* pData) {
    UpdateBuffer(GetCurrentContext(), GetNative(pBuffer), pData, 0);
}

void CD3D11VRRenderer::CopyConstantBufferRegion(ConstantBuffer* pSource, ConstantBuffer* pDest,
                                                uint32_t unSourceOffset, uint32_t unDestOffset,
                                                uint32_t unSize) {
    gpu::IBuffer* pFrom = GetNative(pSource);
    gpu::IBuffer* pTo = GetNative(pDest);
    if (pFrom && pTo)
        GetCurrentContext().CopyBufferRegion(*pTo, unDestOffset, *pFrom, unSourceOffset, unSize);
}

bool CD3D11VRRenderer::MapConstantBuffer(ConstantBuffer* pBuffer, EMapType eMapType,
                                         void** ppData) {
    static_assert(uint32_t(gpu::EMapType::WriteNoOverwrite) == MapType_WriteNoOverwrite);
    if (!ppData)
        return false;

    gpu::IBuffer* pNative = GetNative(pBuffer);
    gpu::Mapped_t mapped;
    const bool bMapped = pNative && m_pImmediateContext->Map(*pNative, 0, gpu::EMapType(eMapType),
                                                             mapped) == gpu::EResult::Ok;
    *ppData = bMapped ? mapped.pData : nullptr;
    return bMapped;
}

void CD3D11VRRenderer::UnmapConstantBuffer(ConstantBuffer* pBuffer, bool) {
    if (gpu::IBuffer* pNative = GetNative(pBuffer))
        m_pImmediateContext->Unmap(*pNative, 0);
}
