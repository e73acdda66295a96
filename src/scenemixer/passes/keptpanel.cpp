#include "scenemixer/passes/keptpanel.h"

#include "gpu/resource.h"
#include "scenemixer/passes/passsupport.h"
#include "vrcommon/vrrenderer/d3d11/d3d11resources.h"

#include <algorithm>

using namespace vr;
using D3D11VRRenderer::GetNative;

namespace {

/// More than an output has back buffers to go round: a source not kept for longer is let go, as
/// the output has let it go.
constexpr uint32_t k_unPresentsToHoldSource = 4;

/// A back buffer behind a keyed mutex is the display's once it is presented: the compositor holds
/// only the one that it draws into.
bool CanCopy(gpu::ITexture& source, gpu::ITexture& destination) {
    const gpu::TextureDesc_t& from = source.GetDesc();
    const gpu::TextureDesc_t& to = destination.GetDesc();
    return !(from.unMiscFlags & gpu::Misc_SharedKeyedMutex) && from.unWidth == to.unWidth &&
           from.unHeight == to.unHeight && from.eFormat == to.eFormat &&
           from.unSampleCount == to.unSampleCount;
}

} // namespace

void CKeptPanel::BeginFrame(IVRRenderer::Texture* pBackBuffer) {
    m_pBackBuffer = pBackBuffer;
    gpu::ITexture* pTexture = GetNative(pBackBuffer);
    m_recording = pTexture ? std::optional(Picture_t{.pTexture = pTexture}) : std::nullopt;
    // A frame with nowhere to go on the panel leaves the kept picture behind: the output may have
    // new back buffers by the next.
    if (!pTexture)
        m_kept.reset();
}

const LatchedEyeConstants* CKeptPanel::Reuse(EVREye eEye,
                                             const std::optional<CDrawFingerprint>& fingerprint,
                                             const Viewport_t& viewport) {
    if (!m_recording)
        return nullptr;
    m_recording->eyes[eEye] = fingerprint;
    gpu::ITexture* pTarget = m_recording->pTexture;
    if (!fingerprint || !m_kept || m_kept->eyes[eEye] != fingerprint ||
        m_kept->pTexture == pTarget || !CanCopy(*m_kept->pTexture, *pTarget)) {
        return nullptr;
    }
    IVRRenderer::Texture* pSource = FindSource(m_kept->pTexture).texture;
    const auto unX = static_cast<uint32_t>(viewport.flX);
    const auto unY = static_cast<uint32_t>(viewport.flY);
    m_renderer.CopyTextureRegion(m_pBackBuffer, unX, unY, pSource, unX, unY,
                                 static_cast<uint32_t>(viewport.flWidth),
                                 static_cast<uint32_t>(viewport.flHeight));
    return &m_keptConstants[eEye];
}

void CKeptPanel::OnPresent(const PerEye_t<LatchedEyeConstants>& latched) {
    if (!m_recording)
        return;
    for (const EVREye eEye : k_bothEyes) {
        // A copy that the latched pose left in place shows what the kept picture was latched with.
        if (!latched[eEye].unKeptPicture)
            m_keptConstants[eEye] = latched[eEye];
    }
    m_kept = std::exchange(m_recording, std::nullopt);
    for (Source_t& source : m_sources)
        ++source.unPresentsSinceKept;
    FindSource(m_kept->pTexture).unPresentsSinceKept = 0;
    std::erase_if(m_sources, [](const Source_t& source) {
        return source.unPresentsSinceKept > k_unPresentsToHoldSource;
    });
}

void CKeptPanel::Forget() {
    m_kept.reset();
    m_recording.reset();
}

CKeptPanel::Source_t& CKeptPanel::FindSource(gpu::ITexture* pTexture) {
    const auto found = std::ranges::find(m_sources, pTexture, &Source_t::pTexture);
    if (found != m_sources.end())
        return *found;
    return m_sources.emplace_back(Source_t{
        pTexture,
        COwnedTexture{m_renderer,
                      m_renderer.ImportTextureFromNativeTexture(pTexture, ColorSpace_Linear)},
        0});
}
