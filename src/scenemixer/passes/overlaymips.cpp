/*
 * Makes mipmapped copies of overlay textures that lack mips, with as many levels as the gaze calls
 * for. Prepare runs once per frame: Consider rates each overlay, the highest level wanted for each
 * texture is collected, Generate fills one copy per texture, and Find then returns the copy for an
 * overlay. The copies live in m_records by overlay slot and are kept from frame to frame while
 * they are used, whereas m_levels and m_substitutes are rebuilt by each Prepare.
 */
#include "scenemixer/passes/overlaymips.h"

#include "scenemixer/passes/overlaypass.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <bitset>

using namespace vr;

namespace {

/// The flags of overlays that wrap around the user, whose texels no small patch tells about.
constexpr uint32_t k_unSurroundingFlags = VROverlayFlags_Panorama | VROverlayFlags_StereoPanorama;

TextureSize_t GetLevelSize(const IVRRenderer::Texture& texture, uint32_t unLevel) {
    return {GetMipSize(texture.unWidth, unLevel), GetMipSize(texture.unHeight, unLevel)};
}

} // namespace

void COverlayMips::Prepare(const RenderFrameState& frame, const SystemLayerFrameParams& params,
                           CRenderModelCache& cache) {
    m_levels.clear();
    // Holds bare pointers into the records, so it is emptied before any record can be released or
    // remade.
    m_substitutes.clear();
    std::bitset<k_unMaxOverlayCount> used;
    // A copy that no overlay drew from in this frame goes, so that few are ever kept.
    const auto ReleaseUnused = [&] {
        for (uint32_t unSlot = 0; unSlot < m_records.size(); ++unSlot) {
            if (!used[unSlot] && m_records[unSlot].mipmapped)
                m_records[unSlot].Release();
        }
    };
    const OverlayMipSettings_t& settings = params.overlayMips;
    // Nothing is marked as used at this point, so returning here releases each copy that is still
    // held.
    if (!settings.bMipmapsAllowed || settings.unOverlayMips == 0 || !frame.gaze.bValid ||
        params.overlays.empty())
        return ReleaseUnused();
    VR_TRACE_SCOPE("COverlayMips::Prepare", "%s", "");

    // Modes 1 and 3 of the mips view follow the head in place of the eyes.
    const bool bAhead = settings.nDebugMode == 1 || settings.nDebugMode == 3;
    for (const EVREye eEye : {Eye_Left, Eye_Right})
        m_rays[eEye] = ComputeGazeRays(eEye, frame, m_surfaces[eEye].matSystemProjection, bAhead);

    // Rating and generating are separate passes, because the level for a shared texture is known
    // only after the last overlay that uses it has been rated.
    std::vector<Candidate_t> candidates;
    for (const OverlayRenderEntry& entry : params.overlays) {
        if (const auto considered = Consider(frame, entry, settings, cache)) {
            const auto& [candidate, flLevel] = *considered;
            float& flTextureLevel = m_levels[candidate.pTexture];
            // Starts from 0 for a texture not met before. Two overlays that want levels 1.2 and
            // 2.5 of one texture leave 2.5.
            flTextureLevel = std::max(flTextureLevel, flLevel);
            candidates.push_back(candidate);
        }
    }

    // Overlays that share a texture share one copy, made at the largest level that any needs.
    std::unordered_map<IVRRenderer::Texture*, IVRRenderer::Texture*> made;
    for (const Candidate_t& candidate : candidates) {
        const uint32_t unMips = GetGazeMipCount(m_levels[candidate.pTexture]);
        // A single level would be no more than the source again, so the overlay gets no
        // substitute.
        if (unMips <= 1)
            continue;
        // The copy sits in the record of the first candidate with this texture. The entry stays
        // null if Generate fails, so later candidates with the same texture do not try again in
        // this frame.
        auto [itMade, bNew] = made.try_emplace(candidate.pTexture, nullptr);
        if (bNew) {
            Record_t& record = m_records[candidate.unSlot];
            used[candidate.unSlot] = true;
            if (Generate(record, *candidate.pTexture, unMips))
                itMade->second = record.mipmapped.Get();
        }
        if (itMade->second)
            m_substitutes[candidate.ulOverlay] = itMade->second;
    }
    // Has to come after the loop, which marks the slots whose copies are in use.
    ReleaseUnused();
}

// Returns the overlay with the mip level it wants, or nothing if it is invisible, has no slot or
// texture, surrounds the user, brings its own mips, or covers no texels.
std::optional<std::pair<COverlayMips::Candidate_t, float>>
COverlayMips::Consider(const RenderFrameState& frame, const OverlayRenderEntry& entry,
                       const OverlayMipSettings_t& settings, CRenderModelCache& cache) {
    // Scene visibility dims just the entries whose nSecondaryPass is 0. The others are judged by
    // their own alpha.
    const float flAlpha = entry.color.a * (entry.nSecondaryPass == 0 ? frame.flSceneVisibility : 1);
    const std::optional<uint32_t> unSlot = GetOverlaySlot(entry.ulOverlay);
    if (!(flAlpha > 0) || !unSlot || (entry.unFlags & k_unSurroundingFlags) ||
        entry.eStereoscopy == OverlayStereoscopy_Panorama ||
        entry.eStereoscopy == OverlayStereoscopy_StereoPanorama)
        return std::nullopt;
    IVRRenderer::Texture* pTexture = FindOverlayTexture(cache, entry);
    if (!pTexture || pTexture->createInfo.unMipLevels >= 2)
        return std::nullopt;
    const std::optional<uint32_t> unMaxLevel =
        GetMaxGazeMipLevel(pTexture->unWidth, pTexture->unHeight);
    if (!unMaxLevel)
        return std::nullopt;

    const VRTextureBounds_t bounds = GetOverlayTextureBounds(entry);
    // Counts the texels that the bounds really show: 0.25 to 0.75 of a texture 1024 wide is 512.
    // The magnitude is taken because flipped bounds have uMin above uMax.
    const GazeMipTarget_t target{
        .panel = entry.panel,
        .flTexelsWide = std::abs(bounds.uMax - bounds.uMin) * pTexture->unWidth,
        .flTexelsHigh = std::abs(bounds.vMax - bounds.vMin) * pTexture->unHeight};
    if (target.flTexelsWide == 0 || target.flTexelsHigh == 0)
        return std::nullopt;

    float flLevel = 0;
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        const float flWeight = ComputeOverlayGazeWeight(m_rays[eEye], entry.panel);
        // Without gaze dependence the largest level stands, and only the weight below reduces it.
        float flLambda = static_cast<float>(*unMaxLevel);
        if (settings.bGazeDependent) {
            const IVRRenderer::Texture* pResolve = m_textures.GetResolveTexture(eEye);
            const Viewport_t& viewport = m_surfaces[eEye].viewport;
            // The size of the eye's resolve texture counts where there is one, otherwise that of
            // its viewport on the panel.
            const HmdVector2_t vScreen =
                pResolve ? HmdVector2_t{{float(pResolve->unWidth), float(pResolve->unHeight)}}
                         : HmdVector2_t{{viewport.flWidth, viewport.flHeight}};
            const std::optional<GazeLod_t> lod =
                ComputeGazeTextureLod(m_rays[eEye], target, vScreen);
            // The bias is added before the cap: a level of detail of 2.6 with bias 0.5 and a
            // largest level of 4 gives 3.1. An eye without a result asks for level 0.
            flLambda = lod ? std::min(lod->flLod + settings.flMipBias, flLambda) : 0;
            if (lod && settings.nDebugMode != 0 && lod->bGazeInside)
                DrawGazeTriangle(*lod, flWeight, settings);
        }
        // The more demanding eye decides: 3.1 at weight 0.5 is 1.55, and 2 at weight 1 is 2, so
        // the result is 2. Starting from 0 keeps a negative bias from giving a negative level.
        flLevel = std::max(flLevel, flWeight * flLambda);
    }
    // An overlay at level 0 is returned too, since it can still draw from a copy made for another
    // overlay with the same texture.
    return std::pair(Candidate_t{entry.ulOverlay, *unSlot, pTexture}, flLevel);
}

void COverlayMips::DrawGazeTriangle(const GazeLod_t& lod, float flWeight,
                                    const OverlayMipSettings_t& settings) {
    const float flLevel = lod.flLod + settings.flMipBias;
    // Mode 2 shows the level that is sampled, the others the level itself.
    const float flEdgeLevel = settings.nDebugMode == 2 ? std::ceil(flLevel + 0.5f) - 1 : flLevel;
    const auto ColorOf = [&](float flShown) {
        // At full weight, level 0 is green, 1 is yellow, and 2 or more is red. As the weight
        // falls, the colour turns to blue.
        return HmdColor_t{std::clamp(flShown, 0.0f, 1.0f) * flWeight,
                          std::clamp(2 - flShown, 0.0f, 1.0f) * flWeight, 1 - flWeight, 1};
    };
    for (size_t i = 1; i <= 3; ++i) {
        // Hits 1 to 3 are the corners, and i % 3 + 1 closes the outline by leading from 3 back to
        // 1. Hit 0 is joined to each corner.
        m_debugLines.AddLine(lod.hits[i], lod.hits[i % 3 + 1], ColorOf(flEdgeLevel), false);
        m_debugLines.AddLine(lod.hits[i], lod.hits[0], ColorOf(flLevel), false);
    }
}

bool COverlayMips::Generate(Record_t& record, IVRRenderer::Texture& source, uint32_t unMips) {
    IVRRenderer& renderer = m_resources.renderer;
    if (!m_downsample.Init(renderer))
        return false;
    const IVRRenderer::Texture* pOld = record.mipmapped.Get();
    // The copy is remade only when size, format or level count differ from what is wanted. Its
    // texels are refreshed below on each call, since the source may have new content under the
    // same pointer.
    if (!pOld || pOld->unWidth != source.unWidth || pOld->unHeight != source.unHeight ||
        pOld->createInfo.eFormat != source.createInfo.eFormat ||
        pOld->createInfo.unMipLevels != unMips) {
        record.Release();
        record.mipmapped = MakeTexture(renderer, source.unWidth, source.unHeight,
                                       {.eFormat = source.createInfo.eFormat,
                                        .unMipLevels = unMips,
                                        // Typed as the source is, so that its texels are
                                        // shrunk and read as they are stored.
                                        .flags = {.bRenderable = true, .bTypedFormat = true},
                                        .pchDebugName = "Overlay mips"});
        for (uint32_t unLevel = 0; record.mipmapped && unLevel < unMips; ++unLevel)
            record.levels.emplace_back(renderer,
                                       renderer.GetTextureLOD(record.mipmapped.Get(), unLevel));
        // A copy with a missing level view is dropped whole, so a record never keeps a partial set
        // and the next attempt starts afresh.
        if (!record.mipmapped || std::ranges::any_of(record.levels, std::logical_not{})) {
            record.Release();
            return false;
        }
    }

    const CRendererEvent event(renderer, "Overlay mips");
    // Level 0 has the source's size and format, so it is copied without filtering.
    renderer.CopyTextureRegion(record.mipmapped.Get(), 0, 0, &source, 0, 0, source.unWidth,
                               source.unHeight);
    // Each level from the source itself: at ratios 2 and 4 the filter is an exact box, and the
    // texture is never read and drawn at once.
    for (uint32_t unLevel = 1; unLevel < unMips; ++unLevel) {
        VRTextureBounds_t whole = k_fullTextureBounds;
        const TextureSize_t size = GetLevelSize(source, unLevel);
        if (!m_downsample.Draw(&whole, GetLevelSize(source, 0), size, size, {.pTexture = &source},
                               {.pTexture = record.levels[unLevel].Get()}))
            return false;
    }
    return true;
}

// Null if the last Prepare made no copy for this overlay. The pointer holds only until the next
// Prepare, which may release or replace the texture.
IVRRenderer::Texture* COverlayMips::Find(VROverlayHandle_t ulOverlay) const {
    const auto found = m_substitutes.find(ulOverlay);
    return found != m_substitutes.end() ? found->second : nullptr;
}
