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
    m_waitingCopy.reset();
    gpu::ITexture* pTexture = GetNative(pBackBuffer);
    m_recording = pTexture ? std::optional(Picture_t{.pTexture = pTexture}) : std::nullopt;
    Source_t* pSource = pTexture ? FindKnownSource(pTexture) : nullptr;
    m_ulBackBufferPixels = pSource ? std::exchange(pSource->ulPixels, 0) : 0;
    // A frame with nowhere to go on the panel leaves the kept picture behind: the output may have
    // new back buffers by the next.
    if (!pTexture)
        m_kept.reset();
}

const LatchedEyeConstants* CKeptPanel::Match(EVREye eEye,
                                             const std::optional<CDrawFingerprint>& fingerprint) {
    if (!m_recording)
        return nullptr;
    m_recording->eyes[eEye] = fingerprint;
    gpu::ITexture* pTarget = m_recording->pTexture;
    if (!fingerprint || !m_kept || m_kept->eyes[eEye] != fingerprint ||
        m_kept->pTexture == pTarget || !CanCopy(*m_kept->pTexture, *pTarget)) {
        return nullptr;
    }
    return &m_keptConstants[eEye];
}

void CKeptPanel::CopyUnder(EVREye eEye, const Viewport_t& viewport) {
    Flush();
    if (IsMatched(eEye))
        Copy(viewport);
}

void CKeptPanel::Show(EVREye eEye, const Viewport_t& viewport) {
    if (!IsMatched(eEye))
        return;
    m_recording->shown[eEye] = true;
    if (eEye == Eye_Left) {
        Flush();
        m_waitingCopy = viewport;
        return;
    }
    if (m_waitingCopy && CoverPanel(*m_waitingCopy, viewport)) {
        m_waitingCopy.reset();
        m_recording->ulPixels = m_kept->ulPixels;
        // Nothing but the clear has touched it since it was presented with the same pixels.
        if (m_ulBackBufferPixels == m_kept->ulPixels)
            return m_renderer.KeepTexture(m_pBackBuffer);
        const gpu::TextureDesc_t& desc = m_recording->pTexture->GetDesc();
        return Copy({0, 0, static_cast<float>(desc.unWidth), static_cast<float>(desc.unHeight)});
    }
    Flush();
    Copy(viewport);
}

bool CKeptPanel::IsMatched(EVREye eEye) const {
    return m_kept && m_recording && m_recording->eyes[eEye] &&
           m_kept->eyes[eEye] == m_recording->eyes[eEye];
}

void CKeptPanel::Flush() {
    if (const std::optional<Viewport_t> waiting = std::exchange(m_waitingCopy, std::nullopt))
        Copy(*waiting);
}

void CKeptPanel::Copy(const Viewport_t& viewport) {
    IVRRenderer::Texture* pSource = FindSource(m_kept->pTexture).texture;
    const auto unX = static_cast<uint32_t>(viewport.flX);
    const auto unY = static_cast<uint32_t>(viewport.flY);
    m_renderer.CopyTextureRegion(m_pBackBuffer, unX, unY, pSource, unX, unY,
                                 static_cast<uint32_t>(viewport.flWidth),
                                 static_cast<uint32_t>(viewport.flHeight));
}

/// Whether the two eyes' parts, side by side, are the whole panel, so that nothing of the kept
/// picture outside them (the clear's colour of an earlier frame) would be shown.
bool CKeptPanel::CoverPanel(const Viewport_t& left, const Viewport_t& right) const {
    const gpu::TextureDesc_t& desc = m_recording->pTexture->GetDesc();
    const auto flWidth = static_cast<float>(desc.unWidth);
    const auto flHeight = static_cast<float>(desc.unHeight);
    return left.flX == 0 && left.flY == 0 && right.flY == 0 &&
           left.flX + left.flWidth == right.flX && right.flX + right.flWidth == flWidth &&
           left.flHeight == flHeight && right.flHeight == flHeight;
}

void CKeptPanel::OnPresent(const PerEye_t<LatchedEyeConstants>& latched) {
    // Whatever was presented without a frame recorded, such as the back buffer's clear alone,
    // may have changed any of them.
    if (!m_recording) {
        for (Source_t& source : m_sources)
            source.ulPixels = 0;
        return;
    }
    for (const EVREye eEye : k_bothEyes) {
        // A copy that the latched pose left in place shows what the kept picture was latched with,
        // and so does an eye shown as it was kept, whatever pose the frame was latched to.
        if (!latched[eEye].unKeptPicture && !m_recording->shown[eEye])
            m_keptConstants[eEye] = latched[eEye];
    }
    m_kept = std::exchange(m_recording, std::nullopt);
    if (m_kept->ulPixels == 0)
        m_kept->ulPixels = ++m_ulPicturesPresented;
    for (Source_t& source : m_sources)
        ++source.unPresentsSinceKept;
    Source_t& kept = FindSource(m_kept->pTexture);
    kept.unPresentsSinceKept = 0;
    kept.ulPixels = m_kept->ulPixels;
    std::erase_if(m_sources, [](const Source_t& source) {
        return source.unPresentsSinceKept > k_unPresentsToHoldSource;
    });
}

void CKeptPanel::Forget() {
    // The eye shown so far counts on its copy.
    Flush();
    m_kept.reset();
    m_recording.reset();
}

CKeptPanel::Source_t* CKeptPanel::FindKnownSource(gpu::ITexture* pTexture) {
    const auto found = std::ranges::find(m_sources, pTexture, &Source_t::pTexture);
    return found != m_sources.end() ? &*found : nullptr;
}

CKeptPanel::Source_t& CKeptPanel::FindSource(gpu::ITexture* pTexture) {
    if (Source_t* pSource = FindKnownSource(pTexture))
        return *pSource;
    return m_sources.emplace_back(Source_t{
        pTexture,
        COwnedTexture{m_renderer,
                      m_renderer.ImportTextureFromNativeTexture(pTexture, ColorSpace_Linear)},
        0});
}
