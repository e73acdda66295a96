#include "scenemixer/passes/drawfingerprint.h"

void CDrawFingerprint::AddBytes(std::span<const std::byte> bytes) {
    constexpr uint64_t k_ulPrime = 1099511628211u;
    for (const std::byte byte : bytes)
        m_ulHash = (m_ulHash ^ static_cast<uint64_t>(byte)) * k_ulPrime;
}

void CDrawFingerprint::Add(const DrawDesc& draw) {
    // Field by field, since the struct has padding.
    Add(draw.ePrimitiveTopology);
    Add(draw.pBlendState);
    Add(draw.pRasterizerState);
    Add(draw.pDepthStencilState);
    Add(draw.eVertexShader);
    Add(draw.ePixelShader);
    Add(draw.pVSConstantBuffers);
    Add(draw.pPSConstantBuffers);
    Add(draw.pTextures);
    Add(draw.pSamplers);
    Add(draw.pVertexBuffer);
    Add(draw.pIndexBuffer);
    Add(draw.unVertexStride);
    Add(draw.unCount);
    Add(draw.b32BitIndices);
    Add(draw.bVertexShaderResources);
}
