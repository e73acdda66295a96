/*
 * Checks a buffer's description, decides where its bytes live, and moves it between streaming and
 * storage of its own. While streamed, the shadow holds the true contents, and Stream copies them
 * into upload memory for a batch. MoveToStorage ends that, and an update of the whole buffer
 * through TryUpdateStreamed starts it again.
 */
#include "gpu/vulkan/buffer.h"

#include <cstring>

namespace gpu {
namespace {

constexpr uint32_t k_unLargestConstantBuffer = 65536;
constexpr uint32_t k_unLargestStreamedMesh = 4096;
constexpr uint32_t k_unSmallestAlignment = 16;

const char* FindProblem(const BufferDesc_t& desc) {
    // Gives the first problem found, or null if the buffer can be made.
    if (desc.unSize == 0)
        return "it is empty";
    if (desc.unBindFlags & ~(Bind_VertexBuffer | Bind_IndexBuffer | Bind_ConstantBuffer))
        return "it can only hold vertices, indices or constants";
    if ((desc.unBindFlags & Bind_ConstantBuffer) && desc.unSize > k_unLargestConstantBuffer)
        return "it is too large for constants";
    return FindUsageProblem(desc.eUsage, desc.unBindFlags, desc.unCpuAccessFlags, desc.unMiscFlags);
}

EPlacement ChoosePlacement(const BufferDesc_t& desc) {
    // Sharing goes first, so it decides the placement whatever the usage is.
    if (IsSharedByFlags(desc.unMiscFlags))
        return EPlacement::Shared;
    return desc.eUsage == EUsage::Staging ? EPlacement::Readback : EPlacement::Device;
}

} // namespace

EResult CBuffer::Init() {
    if (const char* pchProblem = FindProblem(m_desc))
        return Fail(EResult::InvalidArgument, "Cannot make a buffer of %u bytes: %s", m_desc.unSize,
                    pchProblem);

    const EPlacement ePlacement = ChoosePlacement(m_desc);
    // Streamable is settled here for good, while streamed may change later. A vertex buffer of
    // 4096 bytes is streamed and one of 4097 is not, but constants are at any permitted size.
    m_bStreamed = m_bStreamable =
        ePlacement == EPlacement::Device &&
        ((m_desc.unBindFlags & Bind_ConstantBuffer) || m_desc.unSize <= k_unLargestStreamedMesh);
    // The resize also zeroes the bytes, so a streamed buffer starts out cleared.
    if (m_bStreamed || m_desc.eUsage == EUsage::Dynamic)
        m_shadow.resize(m_desc.unSize);
    if (m_bStreamed)
        return EResult::Ok;

    m_pStorage = new CBufferStorage(m_site.vk, ePlacement);
    GPU_TRY(InitStorage(
        *m_pStorage, {.eKind = ESharedKind::Buffer, .buffer = m_desc},
        [&](const ExternalMemory_t* pImport) { return m_pStorage->Init(m_desc.unSize, pImport); }));
    if (std::byte* pMapped = m_pStorage->GetMapped())
        std::memset(pMapped, 0, m_desc.unSize);
    return EResult::Ok;
}

void CBuffer::SetDebugName(std::string_view sName) {
    // A streamable buffer may have no storage to name.
    if (!m_bStreamable)
        m_site.vk.SetName(VK_OBJECT_TYPE_BUFFER, m_pStorage->Get(), sName);
}

bool CBuffer::TryUpdateStreamed(uint32_t unOffset, std::span<const std::byte> data) {
    // Once the GPU has written the storage, the shadow is stale. Only data that replaces every
    // byte can bring it back into use.
    if (!m_bStreamed && !(m_bStreamable && data.size() == m_desc.unSize))
        return false;
    // The data may lie in the shadow itself, which GetShadow hands out, so the ranges may overlap.
    // Offset and size must stay within the buffer.
    std::memmove(m_shadow.data() + unOffset, data.data(), data.size());
    m_bStreamed = true;
    // Forces a new slice even within the same batch, so draws already recorded keep reading the
    // old bytes.
    m_ulSliceBatch = 0;
    return true;
}

CBufferStorage* CBuffer::MoveToStorage() {
    if (!m_pStorage)
        m_pStorage = CBufferStorage::Create(m_site.vk, EPlacement::Device, m_desc.unSize);
    // Without storage the buffer goes on streaming, and its shadow stays valid.
    if (m_pStorage)
        m_bStreamed = false;
    return m_pStorage.Get();
}

void CBuffer::Stream(CRecorder& recorder) {
    const auto unAlignment =
        static_cast<uint32_t>(m_site.vk.GetLimits().minUniformBufferOffsetAlignment);
    // A device minimum of 64 gives 64, and one of 4 gives 16.
    m_slice = recorder.AllocateUpload(m_desc.unSize, std::max(unAlignment, k_unSmallestAlignment));
    // The batch number is left alone, so the next GetSlice tries again.
    if (!m_slice)
        return;
    std::memcpy(m_slice.GetMapped(), m_shadow.data(), m_shadow.size());
    m_ulSliceBatch = recorder.GetBatch();
}

} // namespace gpu
