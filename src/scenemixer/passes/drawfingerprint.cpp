#include "scenemixer/passes/drawfingerprint.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

/// A round of a well-mixing 64-bit hash: for a given word it is a bijection of the lane, so that
/// a word that changes always changes the lane.
constexpr uint64_t Mix(uint64_t ulLane, uint64_t ulWord) {
    constexpr uint64_t k_ulFirstPrime = 0x9e3779b185ebca87u;
    constexpr uint64_t k_ulSecondPrime = 0xc2b2ae3d27d4eb4fu;
    return std::rotl(ulLane + ulWord * k_ulSecondPrime, 31) * k_ulFirstPrime;
}

uint64_t ReadWord(const std::byte* pBytes) {
    uint64_t ulWord;
    std::memcpy(&ulWord, pBytes, sizeof(ulWord));
    return ulWord;
}

} // namespace

void CDrawFingerprint::AddBytes(std::span<const std::byte> bytes) {
    // The home scene's lines are tens of kilobytes of vertices a frame, noted for each eye: they
    // go eight bytes a step in four lanes, which the processor multiplies side by side.
    constexpr size_t k_unWordBytes = sizeof(uint64_t);
    constexpr size_t k_unLanes = 4;
    constexpr size_t k_unStripeBytes = k_unWordBytes * k_unLanes;
    if (bytes.size() >= k_unStripeBytes) {
        std::array<uint64_t, k_unLanes> lanes{m_ulHash, m_ulHash + 1, m_ulHash + 2, m_ulHash + 3};
        for (; bytes.size() >= k_unStripeBytes; bytes = bytes.subspan(k_unStripeBytes)) {
            for (size_t unLane = 0; unLane < k_unLanes; ++unLane)
                lanes[unLane] = Mix(lanes[unLane], ReadWord(&bytes[unLane * k_unWordBytes]));
        }
        for (const uint64_t ulLane : lanes)
            m_ulHash = Mix(m_ulHash, ulLane);
    }
    for (; bytes.size() >= k_unWordBytes; bytes = bytes.subspan(k_unWordBytes))
        m_ulHash = Mix(m_ulHash, ReadWord(bytes.data()));
    if (bytes.empty())
        return;
    // The last few bytes as one word, with their count in its top byte, which they leave free.
    uint64_t ulTail = static_cast<uint64_t>(bytes.size()) << 56;
    std::memcpy(&ulTail, bytes.data(), bytes.size());
    m_ulHash = Mix(m_ulHash, ulTail);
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
