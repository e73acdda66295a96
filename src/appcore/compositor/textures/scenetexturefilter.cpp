/*
 * Resolves multisampled textures and shrinks oversized ones by drawing on the source's own device.
 * SetUpRenderers has to succeed before Draw, because it builds the renderer, both passes and the
 * size limit that decides whether to shrink. Draw first considers downsampling, with a resolve
 * ahead of it for a multisampled source, then a resolve by shader alone, and otherwise gives
 * false. Resolve needs no renderer and keeps its results in two reusable textures.
 */
#include "appcore/compositor/textures/scenetexturefilter.h"

#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "vrcore/systeminfo.h"

#include <cmath>

namespace {

/// Above this share of a texture, resolving all of it is faster than a shader over that part.
constexpr float k_flLargeArea = 0.7f;
// Applies separately to multisampled and plain sources, and to all instances together, since the
// counters in Draw are static.
constexpr uint32_t k_unMaxLoggedErrors = 50;

bool DecideAdvancedProcessing() {
    const EWindowsVersion eVersion = GetWindowsVersion();
    if (eVersion >= WindowsVersion_10)
        LogInfo("Found Windows 10 or newer, so enable advanced image processing of scene "
                "textures.\n");
    else if (eVersion >= WindowsVersion_8)
        LogInfo("Found Windows 8 or newer, so enable advanced image processing of scene "
                "textures.\n");
    else
        LogInfo("Disabling advanced image processing of scene textures. Only enabled on latest "
                "OSs.\n");
    return eVersion >= WindowsVersion_8;
}

bool IsLarge(const vr::VRTextureBounds_t& bounds) {
    return std::abs((bounds.uMin - bounds.uMax) * (bounds.vMin - bounds.vMax)) > k_flLargeArea;
}

/// The resolve shader reads slice 0, and would encode the values of a plain 8-bit format again.
bool CanResolveByShader(TextureSlice_t source, const gpu::ITexture& target) {
    const auto getKind = [](const gpu::TextureDesc_t& desc) {
        return gpu::GetFormatInfo(desc.eFormat)->eKind;
    };
    return source.unSlice == 0 && (getKind(source.GetDesc()) != gpu::EFormatKind::Linear ||
                                   getKind(target.GetDesc()) != gpu::EFormatKind::sRGB);
}

} // namespace

bool CSceneTextureFilter::IsSupersampleFilteringAllowed(vr::IVRSystem& system) {
    // Decided and logged once per process, while the headset's property and the user's setting are
    // read again on later calls.
    static const bool s_bAdvancedProcessing = DecideAdvancedProcessing();
    vr::IVRSettings* pSettings = vr_internal::VRSettings();
    // Without a settings interface the user's choice counts as yes.
    return s_bAdvancedProcessing &&
           system.GetBoolTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                               vr::Prop_Hmd_AllowsSupersampleFiltering_Bool) &&
           (!pSettings || pSettings->GetBool("lumetra", "allowSupersampleFiltering"));
}

bool CSceneTextureFilter::SetUpRenderers(gpu::IDevice& device, vr::IVRSystem& system) {
    // Everything below is tied to one device, so a texture from another device rebuilds it all.
    if (m_pRenderer && m_pRenderer->GetNativeDevice() == &device)
        return true;

    // Releasing on failure also clears m_pRenderer. Otherwise the test above would take a
    // half-built set for a finished one on the next call.
    const auto fail = [this](const char* pchMessage) {
        LogInfo("%s", pchMessage);
        Release();
        return false;
    };
    Release();
    m_pRenderer = std::make_unique<CD3D11VRRenderer>();
    if (!m_pRenderer->Init(device, device.GetImmediateContext(), nullptr,
                           vr_internal::VRResources()))
        return fail("Error creating VR renderer.\n");
    if (!m_downsample.Init(*m_pRenderer))
        return fail("Error initializing CDownsampleRenderer\n");
    // Runs only when the renderers are built, so a later change of the headset's limits is not
    // seen until they are built again.
    ChooseMaxSize(system);
    return m_resolve.Init(*m_pRenderer) || fail("Error initializing CMsaaResolveRenderer\n");
}

void CSceneTextureFilter::ChooseMaxSize(vr::IVRSystem& system) {
    // Stays true only if both reads succeed. One missing property discards the other too, so width
    // and height always come from the same source.
    bool bProvided = true;
    const auto read = [&](vr::ETrackedDeviceProperty eProperty) {
        vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
        const int32_t nValue = system.GetInt32TrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                                                    eProperty, &eError);
        bProvided = bProvided && eError == vr::TrackedProp_Success;
        return uint32_t(nValue);
    };
    m_maxSize = {read(vr::Prop_Hmd_MaxTextureWidth_Int32),
                 read(vr::Prop_Hmd_MaxTextureHeight_Int32)};

    if (!bProvided) {
        TextureSize_t native;
        if (vr::ISceneMixerSystemInternal* pInternal = vr_internal::SceneMixerSystemInternal())
            pInternal->GetNativeRenderTargetSize(&native.unWidth, &native.unHeight);
        // The standard limit is 1.6 times the native size plus 2 pixels: a native width of 2000
        // allows 3202.
        const auto allow = [](uint32_t unNative) { return uint32_t(unNative * 1.6f) + 2; };
        m_maxSize = {allow(native.unWidth), allow(native.unHeight)};
    }
    LogInfo("Setting max texture dimensions to %dx%d before requiring downsampling (%s)\n",
            m_maxSize.unWidth, m_maxSize.unHeight, bProvided ? "driver provided" : "standard");
}

bool CSceneTextureFilter::Draw(TextureSlice_t source, gpu::ITexture& target,
                               vr::VRTextureBounds_t& bounds) {
    const gpu::TextureDesc_t& from = source.GetDesc();
    const TextureSize_t targetSize = GetSize(target.GetDesc());
    const bool bMultisampled = from.unSampleCount > 1;

    // Asking first separates the two meanings of false: past this point a failed draw is an error
    // to log, not a sign that no shrinking was needed.
    if (m_downsample.WouldDraw(&bounds, GetSize(from), targetSize, m_maxSize)) {
        static std::atomic<uint32_t> s_runErrors[2];
        if (bMultisampled ? ResolveAndDownsample(source, target, bounds)
                          : Downsample(source, target, bounds))
            return true;
        if (s_runErrors[bMultisampled]++ < k_unMaxLoggedErrors)
            LogInfo("Error calling pDownsampleRenderer->Draw()!\n");
        return false;
    }
    // A source with one sample needs no resolve. With large bounds and equal sizes the shader is
    // skipped as well, as resolving the whole texture is faster; if the sizes differ it is still
    // tried, because a plain resolve cannot scale.
    return bMultisampled && (!IsLarge(bounds) || targetSize != GetSize(from)) &&
           CanResolveByShader(source, target) &&
           m_resolve.Draw(&bounds, GetSize(from), targetSize, &source.texture, &target,
                          from.unSampleCount);
}

bool CSceneTextureFilter::Downsample(TextureSlice_t source, gpu::ITexture& target,
                                     vr::VRTextureBounds_t& bounds) {
    // The import names the slice, so any slice can be shrunk here, while the resolve shader is
    // limited to slice 0.
    const COwnedTexture slice(*m_pRenderer,
                              m_pRenderer->ImportTextureFromNativeTexture(
                                  &source.texture, vr::ColorSpace_Gamma, 0, source.unSlice));
    return m_downsample.Draw(&bounds, GetSize(source.GetDesc()), GetSize(target.GetDesc()),
                             m_maxSize, {.pTexture = slice}, {.pNative = &target});
}

bool CSceneTextureFilter::ResolveAndDownsample(TextureSlice_t source, gpu::ITexture& target,
                                               vr::VRTextureBounds_t& bounds) {
    const gpu::TextureDesc_t& from = source.GetDesc();
    const gpu::TextureDesc_t& to = target.GetDesc();

    // The resolve pass's own texture has eight bits a channel.
    const bool bFitsOwnTexture = gpu::GetFormatInfo(to.eFormat)->eKind == gpu::EFormatKind::sRGB;
    // Both passes work on a copy of the bounds. If the resolve succeeds and the downsample then
    // fails, the fallback below still needs the original bounds. The null target sends the resolve
    // into the pass's own texture, which the second pass reads.
    if (vr::VRTextureBounds_t part = bounds;
        !IsLarge(bounds) && source.unSlice == 0 && bFitsOwnTexture &&
        m_resolve.Draw(&part, GetSize(from), GetSize(from), &source.texture, nullptr,
                       from.unSampleCount) &&
        m_downsample.Draw(&part, m_resolve.GetResolveTextureSize(), GetSize(to), m_maxSize,
                          {.pTexture = m_resolve.GetResolveTexture()}, {.pNative = &target})) {
        bounds = part;
        return true;
    }
    // The slower way resolves the whole slice in the target's format. The result has a single
    // slice, so the default index of 0 is right for it.
    gpu::ITexture* pResolved = Resolve(source, to.eFormat);
    return pResolved && Downsample({*pResolved}, target, bounds);
}

gpu::ITexture* CSceneTextureFilter::Resolve(TextureSlice_t source, gpu::EFormat eFormat) {
    gpu::IDevice& device = source.texture.GetDevice();
    const gpu::TextureDesc_t desc{.unWidth = source.GetDesc().unWidth,
                                  .unHeight = source.GetDesc().unHeight,
                                  .eFormat = eFormat,
                                  .unBindFlags = gpu::Bind_ShaderResource | gpu::Bind_RenderTarget};
    // A reference to the first slot, not to a texture: after the swap below it names what was in
    // the second slot.
    gpu::CRef<gpu::ITexture>& pResolved = m_resolved.front();
    const auto fits = [&] {
        return pResolved && &pResolved->GetDevice() == &device && pResolved->GetDesc() == desc;
    };
    // With eyes of sizes A and B, the slots hold B and A after the first two calls, and from then
    // on each change of eye only swaps them. If neither fits, the older one is now in front and is
    // replaced, while the newer one is kept.
    if (!fits())
        std::swap(pResolved, m_resolved.back());
    if (!fits())
        pResolved = device.CreateTexture(desc);
    if (pResolved)
        device.GetImmediateContext().ResolveSubresource(*pResolved, 0, source.texture,
                                                        source.GetSubresource(), eFormat);
    return pResolved.Get();
}

// The passes go before the renderer that they were set up with. Emptying m_resolved ends the life
// of a texture that Resolve returned, unless something else holds it. Calling this twice does no
// harm, and a failing SetUpRenderers does so.
void CSceneTextureFilter::Release() {
    m_downsample.Release();
    m_resolve.Release();
    m_pRenderer.reset();
    m_resolved = {};
}
