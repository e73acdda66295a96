/*
 * Carries earlier scene mixer calls to the latest interface. A submission climbs from version to
 * version: 6 adds the texture type, 7 the default flags, 8 packs a Texture_t, and 17 makes the
 * real call and adjusts its error. A change to a later step thus reaches all the earlier ones. The
 * type used by version 6 is shared state that SetGraphicsApi sets, so that call has to come before
 * the first submission.
 */
#include "appcore/adapters/conversions/scenemixer.h"

#include "appcore/adapters/earliertexturetype.h"
#include "appcore/adapters/latest.h"

namespace vr::adapters {

void SetGraphicsApi(int32_t nApi) {
    // Any other value leaves the current type as it is.
    if (nApi == k_nGraphicsApi_OpenGL)
        g_eEarlierTextureType = TextureType_OpenGL;
}

ESceneMixerError WaitGetPoses_005(TrackedDevicePose_t* pPoses, uint32_t unCount) {
    return Latest<ISceneMixer>().WaitGetPoses(pPoses, unCount, nullptr, 0);
}

ESceneMixerError Submit_006(EVREye eEye, void* pTexture, const VRTextureBounds_t* pBounds) {
    // Read once, so that the test below and the submission agree on the type.
    const ETextureType eType = g_eEarlierTextureType;
    // Null bounds are passed on as null, without a flip.
    if (!pBounds || eType != TextureType_OpenGL)
        return Submit_007(eEye, eType, pTexture, pBounds);
    // Each v becomes 1 - v while u stays. Bounds with vMin 0 and vMax 0.25 become vMin 1 and vMax
    // 0.75, so the flipped vMin is the larger one.
    const VRTextureBounds_t flipped{pBounds->uMin, 1 - pBounds->vMin, pBounds->uMax,
                                    1 - pBounds->vMax};
    return Submit_007(eEye, eType, pTexture, &flipped);
}

ESceneMixerError Submit_007(EVREye eEye, ETextureType eType, void* pTexture,
                            const VRTextureBounds_t* pBounds) {
    return Submit_008(eEye, eType, pTexture, pBounds, Submit_Default);
}

ESceneMixerError Submit_008(EVREye eEye, ETextureType eType, void* pTexture,
                            const VRTextureBounds_t* pBounds, EVRSubmitFlags eFlags) {
    // Callers up to version 8 give no colour space, so the choice is left to the interface.
    const Texture_t texture{pTexture, eType, ColorSpace_Auto};
    return Submit_017(eEye, &texture, pBounds, eFlags);
}

ESceneMixerError Submit_017(EVREye eEye, const Texture_t* pTexture,
                            const VRTextureBounds_t* pBounds, EVRSubmitFlags eFlags) {
    const ESceneMixerError eError = Latest<ISceneMixer>().Submit(eEye, pTexture, pBounds, eFlags);
    // Only this one error is turned into success; all others reach the caller unchanged.
    return eError == SceneMixerError_AlreadySubmitted ? SceneMixerError_None : eError;
}

void StartColorFade_003(float flSeconds, float flRed, float flGreen, float flBlue, float flAlpha) {
    Latest<ISceneMixer>().StartColorFade(flSeconds, flRed, flGreen, flBlue, flAlpha, false);
}

// The last argument is ignored, and the fade goes out with false as in version 3.
void StartColorFade_004(float flSeconds, float flRed, float flGreen, float flBlue, float flAlpha,
                        bool) {
    StartColorFade_003(flSeconds, flRed, flGreen, flBlue, flAlpha);
}

ESceneMixerError SetSkyboxOverride_008(ETextureType eType, void* pFront, void* pBack, void* pLeft,
                                       void* pRight, void* pTop, void* pBottom) {
    const auto face = [&](void* pTexture) { return Texture_t{pTexture, eType, ColorSpace_Auto}; };
    // The order is front, back, left, right, top, bottom, and the latest interface gets the faces
    // by position alone. All six are sent, even those whose pointer is null.
    const Texture_t faces[] = {face(pFront), face(pBack), face(pLeft),
                               face(pRight), face(pTop),  face(pBottom)};
    return Latest<ISceneMixer>().SetSkyboxOverride(faces, std::size(faces));
}

ESceneMixerError SetStageOverride_023(const char* pchModelPath, const HmdMatrix34_t* pTransform,
                                      float flInnerRadius, float flOuterRadius,
                                      const HmdColor_t* pSecondaryColor) {
    // Members not named here keep their defaults, and so does the secondary colour when the caller
    // passes null.
    StageRenderSettings_t settings{.flInnerRadius = flInnerRadius, .flOuterRadius = flOuterRadius};
    if (pSecondaryColor)
        settings.secondaryColor = *pSecondaryColor;
    return Latest<ISceneMixer>().SetStageOverride(pchModelPath, pTransform, &settings,
                                                  sizeof(settings));
}

} // namespace vr::adapters
