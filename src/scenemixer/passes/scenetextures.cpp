/*
 * Decides each frame whether the scene is described by the application's shared index block or by
 * a block built here from the submitted layers, and readies textures and per-eye constants to
 * match. After Init, BeginFrame picks the source, SetLayer imports an eye's textures and writes
 * its record if needed, and GetEye hands both to the draws. ReadBack then finds out which entry
 * was shown. An eye's head pose must be set before SetLayer, which builds the record from it.
 */
#include "scenemixer/passes/scenetextures.h"

#include "gpu/device.h"
#include "scenemixer/passes/passsupport.h"
#include "vrcore/tracing.h"

#include <cstring>

using namespace vr;

namespace {

using Block_t = SceneTextureIndexConstantBuffer_t;

constexpr uint32_t k_unBlockSize = sizeof(Block_t);
constexpr uint32_t k_unEyeSize = sizeof(Block_t::Eye_t);
// Lies outside the entries, so a reader that checks the index against their count finds no frame.
constexpr uint32_t k_unNoFrame = ~0u;

} // namespace

EVRInitError CSceneTextures::Init() {
    m_block = {m_renderer, m_renderer.CreateConstantBuffer(k_unBlockSize)};
    bool bCreated = m_block;
    for (auto& records : m_eyeRecords) {
        for (COwnedConstantBuffer& record : records) {
            record = {m_renderer, m_renderer.CreateConstantBuffer(k_unEyeSize)};
            bCreated = bCreated && record;
        }
    }
    if (!bCreated)
        return FailInit(VRInitError_Compositor_CreateSceneTextureIndexConstantBuffer,
                        "Failed to create scene texture index constant buffer!\n");
    // The CPU cannot map the block that the shaders use, so a staging copy is kept for reading
    // back.
    m_readableBlock = {m_renderer,
                       m_renderer.CreateConstantBuffer(k_unBlockSize, nullptr, BufferUsage_Staging,
                                                       CPUAccess_Read)};
    if (!m_readableBlock)
        return FailInit(VRInitError_Compositor_CreateReadableSceneTextureIndexConstantBuffer,
                        "Failed to create readable scene texture index constant buffer!\n");

    // The zeroed block would otherwise name entry 0 as presented before any frame was.
    m_presented.unCurrentIndex = k_unNoFrame;
    // GetView depends on this, so Init must come before the first SetLayer.
    m_bSoftwareGpu =
        static_cast<gpu::IDevice*>(m_renderer.GetNativeDevice())->GetAdapter().bSoftware;
    return VRInitError_None;
}

// Must run before the frame's SetLayer calls, which write eye records or leave them alone
// according to the source chosen here.
void CSceneTextures::BeginFrame(const DistortParams_t& params, uint32_t unTargetVsync) {
    const SceneLayer_t& layer = params.layer;
    const SharedTextureHandle_t ulBlock =
        params.bAsynchronous && layer.HasTexture() ? layer.ulTextureIndexBuffer : 0;
    // The shared block is imported again only when its handle changes. The new handle is
    // remembered whether or not the import succeeds, so a failed one is not repeated every frame.
    if (std::exchange(m_ulApplicationBlock, ulBlock) != ulBlock)
        m_applicationBlock = {m_renderer, m_renderer.ImportConstantBufferFromSharedHandle(ulBlock)};

    m_unTargetVsync = unTargetVsync;
    m_bReadBackPending = true;
    // A block smaller than the expected layout could not fill the copies, so the layers are used
    // instead.
    if (m_applicationBlock && m_applicationBlock->unSize >= k_unBlockSize) {
        m_eSource = ESource::Application;
        CopyApplicationBlock();
    } else {
        m_eSource = layer.HasTexture() ? ESource::Layers : ESource::None;
    }
}

void CSceneTextures::CopyApplicationBlock() {
    // The application may write its block at any time, so it is read only once.
    m_renderer.CopyConstantBufferRegion(m_applicationBlock, m_block, 0, 0, k_unBlockSize);
    // This and the eye records are taken from the private copy, so the shaders and the CPU see the
    // same choice of entry.
    m_renderer.CopyConstantBufferRegion(m_block, m_readableBlock, 0, 0, k_unBlockSize);
    for (uint32_t unEntry = 0; unEntry < CTextureTriple::k_unCount; ++unEntry) {
        for (const EVREye eEye : k_bothEyes) {
            // For entry 2 and the right eye: the start of the entries, plus two whole entries,
            // plus the offset of the eyes within an entry, plus one eye.
            const uint32_t unOffset = offsetof(Block_t, entries) +
                                      unEntry * sizeof(Block_t::Entry_t) +
                                      offsetof(Block_t::Entry_t, eyes) + eEye * k_unEyeSize;
            m_renderer.CopyConstantBufferRegion(m_block, GetEyeRecord(eEye, unEntry), unOffset, 0,
                                                k_unEyeSize);
        }
    }
}

void CSceneTextures::SetLayer(EVREye eEye, const RenderFrameState& frame,
                              const SceneLayer_t& layer) {
    m_layers[eEye] = layer;
    m_textures[eEye].Import(m_renderer, layer.textures, GetView(layer.eColorSpace), eEye);
    // With the application as source, BeginFrame has already queued copies into the eye records,
    // and writing here would overwrite entry 0.
    if (m_eSource != ESource::Application)
        WriteSceneTextureIndex(eEye, frame);
}

// Fills one eye and leaves the other as its last call left it, so the frame is complete once both
// eyes are set. The frame and vsync ids are shared, and the later call's values stand.
void CSceneTextures::WriteSceneTextureIndex(EVREye eEye, const RenderFrameState& frame) {
    const SceneLayer_t& layer = m_layers[eEye];
    m_ownFrame.unFrameId = layer.unFrameId;
    m_ownFrame.unTargetVsyncId = layer.unTargetVsyncId;
    m_ownFrame.unPredictedVsyncId = layer.unPredictedVsyncId;
    // Read from right to left: eye to head, head to standing space, then back to tracking space,
    // which serves as the world here.
    m_ownFrame.eyes[eEye] = {.xfEyeToWorld = Matrix34_InvertRigid(frame.xfStandingFromTracking) *
                                             m_headPoses[eEye] *
                                             Matrix34_FromMatrix44(frame.eyes[eEye].matEyeToHead),
                             .matProjection = layer.matProjection,
                             .bounds = layer.bounds,
                             .eFlags = layer.eSubmitFlags};
    BuildTextureIndexEntry(m_ownBlock, m_ownFrame);
    // Only this eye's record goes to the GPU; the whole block stays on the CPU, where ReadBack
    // takes it without mapping anything.
    m_renderer.UpdateConstantBuffer(GetEyeRecord(eEye, 0), &m_ownBlock.entries[0].eyes[eEye]);
}

// Normally the last submitted texture sits alone at entry 0, matching the one record that is
// written here. With the application's block, each texture takes its own index instead, so that
// the entry chosen on the GPU finds the right one.
CSceneTextures::Eye_t CSceneTextures::GetEye(EVREye eEye) const {
    Eye_t eye{.byEntry = {GetTexture(eEye)}, .eColorSpace = m_layers[eEye].eColorSpace};
    if (m_eSource == ESource::Application && GetTexture(eEye)) {
        eye.bChosenOnGpu = true;
        for (uint32_t i = 0; i < eye.byEntry.size(); ++i)
            eye.byEntry[i] = m_textures[eEye].Get(i);
    }
    return eye;
}

void CSceneTextures::ReadBack(bool bGpuFinished) {
    // The index is cleared first, so each early return below leaves no frame marked as presented.
    // The old one is kept for the trace.
    const uint32_t unPreviousIndex = std::exchange(m_presented.unCurrentIndex, k_unNoFrame);
    // The pending flag is used up even if the GPU has not finished, so a frame is read back at
    // most once and a late one is given up.
    if (!std::exchange(m_bReadBackPending, false) || !bGpuFinished || m_eSource == ESource::None)
        return;
    if (m_eSource == ESource::Layers)
        m_presented = m_ownBlock;
    else if (!MapApplicationBlock())
        return;

    // A frame predicted for vsync 1000 but shown for target 1001 counts as mispredicted.
    m_bMispredicted =
        m_presented.entries[m_presented.unCurrentIndex].unPredictedVsyncId != m_unTargetVsync;
    TracePresent(unPreviousIndex);
}

bool CSceneTextures::MapApplicationBlock() {
    void* pMapped = nullptr;
    if (!m_renderer.MapConstantBuffer(m_readableBlock, MapType_Read, &pMapped))
        return false;
    // Copied out whole so that the buffer can be unmapped at once, ready for the next frame's GPU
    // copy.
    std::memcpy(&m_presented, pMapped, k_unBlockSize);
    m_renderer.UnmapConstantBuffer(m_readableBlock);

    if (m_presented.unCurrentIndex >= m_presented.entries.size()) {
        // The index is reset to 0 inside this call's argument. Removing the log line alone would
        // leave ReadBack indexing past the entries.
        LogInfo("Detected SceneTextureIndexConstantBuffer_t with bad index %u\n",
                std::exchange(m_presented.unCurrentIndex, 0));
        LogWithLevel(LogLevel_Error,
                     "Bad scene texture index data in CGraphicsDevice::WaitForPresent\n");
    }
    return true;
}

void CSceneTextures::TracePresent(uint32_t unPreviousIndex) const {
    const uint32_t unIndex = m_presented.unCurrentIndex;
    const auto& used = m_presented.entries[unIndex];
    // The longer form needs an earlier frame to compare with, so it is used only after a
    // misprediction that follows a successful read.
    if (!m_bMispredicted || unPreviousIndex == k_unNoFrame) {
        EtwWriteStringF("#PRESENT%8didx:%d   id:%5dvsync:  %8dpredict:%8d", m_unTargetVsync,
                        unIndex, used.unFrameId, used.unTargetVsyncId, used.unPredictedVsyncId);
        return;
    }
    // The previous index is looked up in the block just read, so the ids are those the entry holds
    // now, which may differ from when it was shown.
    const auto& previous = m_presented.entries[unPreviousIndex];
    EtwWriteStringF("#PRESENT%8didx:%d/%d id:%5d   %5dvsync:  %8d%8dpredict:%8d%8d",
                    m_unTargetVsync, unIndex, unPreviousIndex, used.unFrameId, previous.unFrameId,
                    used.unTargetVsyncId, previous.unTargetVsyncId, used.unPredictedVsyncId,
                    previous.unPredictedVsyncId);
}
