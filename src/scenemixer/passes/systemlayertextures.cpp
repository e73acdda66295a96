/*
 * Decides how large the compositor's own layer is drawn and holds the textures it is drawn into.
 * Create stores the size and makes the multisampled and plain draw targets. Without a composing
 * driver it then makes one resolve texture for each eye. With one it makes only a sync texture,
 * and the resolve textures come from the driver in a separate call, which must follow Create
 * because it reads the stored size. GetResolveTexture hides that difference from callers.
 */
#include "scenemixer/passes/systemlayertextures.h"

#include "gpu/format.h"
#include "scenemixer/passes/passsupport.h"
#include "tandril/internal/driverdirectinternal.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

#include <algorithm>
#include <cmath>

using namespace vr;

namespace {

constexpr uint32_t k_unSmallestScaledSide = 512;
constexpr uint32_t k_unDefaultLargestSide = 4096;
constexpr uint32_t k_unSizeStep = 4;
constexpr uint32_t k_unSamples = 4;

// An override above zero wins outright, past both the scale and the smallest side. The scale is
// one of area, so a side takes its square root: at 0.25, 2000 gives 1000, while 800 gives 400 and
// is raised to 512.
uint32_t ChooseSide(uint32_t unRecommended, float flRenderScale, const char* pchOverride) {
    if (const int32_t nOverride = vr_internal::VRSettings()->GetInt32("lumetra", pchOverride);
        nOverride > 0) {
        LogInfo("lumetra.%s overridden %d\n", pchOverride, nOverride);
        return nOverride;
    }
    // Negated so that NaN, like zero or a negative scale, leaves the recommended side alone.
    if (!(flRenderScale > 0))
        return unRecommended;
    return std::max(static_cast<uint32_t>(unRecommended * std::sqrt(flRenderScale) + 0.5f),
                    k_unSmallestScaledSide);
}

} // namespace

SystemLayerSize_t ChooseSystemLayerSize(SystemLayerSize_t recommended, float flRenderScale) {
    uint32_t unWidth = ChooseSide(recommended.unWidth, flRenderScale, "systemLayerWidth");
    uint32_t unHeight = ChooseSide(recommended.unHeight, flRenderScale, "systemLayerHeight");

    const int32_t nLimit =
        vr_internal::VRSettings()->GetInt32("lumetra", "maxRecommendedResolution");
    const uint32_t unLimit = nLimit > 0 ? nLimit : k_unDefaultLargestSide;
    // The larger side is saved before either changes, so both shrink by one ratio, in 64 bits
    // because the product can overflow 32. With a limit of 4096, 5000 by 4100 becomes 4096 by
    // 3358. Overrides are limited too.
    if (const uint64_t ulLarger = std::max(unWidth, unHeight); ulLarger > unLimit) {
        unWidth = uint64_t{unLimit} * unWidth / ulLarger;
        unHeight = uint64_t{unLimit} * unHeight / ulLarger;
    }
    // Rounds down, so 3358 becomes 3356; the inner maximum keeps a side below four from becoming
    // zero.
    return {std::max(unWidth / k_unSizeStep, 1u) * k_unSizeStep,
            std::max(unHeight / k_unSizeStep, 1u) * k_unSizeStep};
}

EVRInitError CSystemLayerTextures::Create(SystemLayerSize_t size) {
    LogInfo("Creating systemlayer textures (w=%d,h=%d)\n", size.unWidth, size.unHeight);
    m_size = size;
    constexpr char k_szFailure[] = "Failed to create render textures (compositor)!\n";
    // MakeDrawTargets fills only empty slots, so targets of the former size have to go first.
    ReleaseDrawTargets();
    if (!MakeDrawTargets())
        return FailInit(VRInitError_Compositor_CreateMSAARenderTextures, k_szFailure);
    if (m_pDriverDirect)
        return CreateFallbackSyncTexture();

    for (COwnedTexture& resolve : m_ownResolves) {
        if (!(resolve = MakeTarget(DescribeColorTarget("TextureLayerResolve"), 1)))
            return FailInit(VRInitError_Compositor_CreateResolveRenderTextures, k_szFailure);
    }
    return VRInitError_None;
}

COwnedTexture CSystemLayerTextures::MakeTarget(TextureCreateInfo info, uint32_t unSamples) const {
    info.unSampleCount = unSamples;
    return MakeTexture(m_renderer, m_size.unWidth, m_size.unHeight, info);
}

// After a partial failure, what was made stays and the next call tries only the rest.
bool CSystemLayerTextures::MakeDrawTargets() {
    const auto describeDepth = [](const char* pchName) {
        return TextureCreateInfo{.eFormat = TextureFormat_D24S8,
                                 .flags = {.bDepthStencil = true},
                                 .pchDebugName = pchName};
    };
    if (!colorMSAA)
        colorMSAA = MakeTarget(DescribeColorTarget("TextureLayerColor4xMSAA"), k_unSamples);
    if (!depthMSAA)
        depthMSAA = MakeTarget(describeDepth("TextureLayerDepth4xMSAA"), k_unSamples);
    // Colour and depth bound together need equal sample counts, so drawing without multisampling
    // needs this depth of its own.
    if (!depth)
        depth = MakeTarget(describeDepth("TextureLayerDepthNoMSAA"), 1);
    return HasDrawTargets();
}

void CSystemLayerTextures::ReleaseDrawTargets() {
    colorMSAA.Reset();
    depthMSAA.Reset();
    depth.Reset();
}

void CSystemLayerTextures::DumpSystemLayerTextures(EVREye eEye, const std::string& sFolder,
                                                   bool bMultisampled) const {
    if (!CreateDirectoryRecursive(sFolder)) {
        LogWithLevel(LogLevel_Error, "Unable to make %s for the system layer's textures\n",
                     sFolder.c_str());
        return;
    }
    const std::string sPrefix =
        JoinPath(sFolder, eEye == Eye_Left ? "systemlayer_left" : "systemlayer_right");
    m_renderer.WriteTextureToFile(GetResolveTexture(eEye), (sPrefix + "_color.png").c_str());
    if (!bMultisampled)
        m_renderer.WriteTextureToFile(depth.Get(), (sPrefix + "_depth.png").c_str());
}

EVRInitError CSystemLayerTextures::CreateFallbackSyncTexture() {
    fallbackSync =
        MakeTexture(m_renderer, 1, 1, {.flags = {.bRenderable = true, .bSharedKeyedMutex = true}});
    if (!fallbackSync)
        return FailInit(
            VRInitError_Compositor_CreateFallbackSyncTexture,
            "Failed to create fallback sync texture for driver direct mode (compositor)!\n");
    // The handle is not kept: asking for it here makes a texture that cannot be shared fail
    // initialization.
    if (!m_renderer.GetTextureSharedHandle(fallbackSync))
        return FailInit(VRInitError_Compositor_ShareFallbackSyncTexture,
                        "Failed to get fallback sync texture shared handle for driver direct mode "
                        "(compositor)!\n");
    return VRInitError_None;
}

EVRInitError CSystemLayerTextures::OpenDriverDirectResolveTextures() {
    PerEye_t<SharedTextureSet_t> sets{};
    // The first handle stands for its whole set. An eye whose set was not created still holds zero
    // and is skipped, so this can run after any step.
    const auto giveBack = [&](EVRInitError eError) {
        for (const SharedTextureSet_t& set : sets) {
            if (set.rulColor[0])
                m_pDriverDirect->DestroySwapTextureSet(set.rulColor[0]);
        }
        return eError;
    };
    for (SharedTextureSet_t& set : sets) {
        // Starts zeroed because success is judged by the first handle alone.
        SwapTextureSet_t created{};
        m_pDriverDirect->CreateSwapTextureSet(
            {m_size.unWidth, m_size.unHeight, uint32_t(gpu::EFormat::R8G8B8A8_UNorm_sRGB), 1},
            &created);
        std::ranges::copy(created.rulTextures, set.rulColor);
        if (!set.rulColor[0])
            return giveBack(VRInitError_Compositor_CreateDriverDirectModeResolveTextures);
    }

    // Both eyes are opened into locals and moved over together, so the members never mix new
    // textures with old.
    PerEye_t<CTextureTriple> textures;
    for (const EVREye eEye : k_bothEyes) {
        if (!Import(eEye, sets[eEye], textures[eEye]))
            return giveBack(FailInit(
                VRInitError_Compositor_OpenDriverDirectModeResolveTextures,
                "Failed to open shared resolve texture for driver direct mode (compositor)!\n"));
    }
    m_driverResolves = std::move(textures);
    return VRInitError_None;
}

bool CSystemLayerTextures::Import(EVREye eEye, const SharedTextureSet_t& set,
                                  CTextureTriple& textures) const {
    textures.Import(m_renderer, set, ColorSpace_Gamma, eEye);
    // A zero handle is passed over, so a set may hold fewer than three textures; a given handle
    // that did not open fails the eye.
    for (uint32_t i = 0; i < CTextureTriple::k_unCount; ++i) {
        if (set.rulColor[i] && !textures.Get(i))
            return false;
    }
    return true;
}

IVRRenderer::Texture* CSystemLayerTextures::GetResolveTexture(EVREye eEye) const {
    if (!m_pDriverDirect)
        return m_ownResolves[eEye];
    // An index without a texture falls back to the first: with only texture 0 open, index 2 gives
    // texture 0.
    IVRRenderer::Texture* pCurrent = m_driverResolves[eEye].Get(m_currentResolves[eEye]);
    return pCurrent ? pCurrent : m_driverResolves[eEye].Get(0);
}
