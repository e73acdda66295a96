#pragma once

#include "tandril/legacy/scenemixerrecords.h"
#include "tandril/scenemixer.h"

namespace vr::adapters {

/// Chooses the texture type of all later textures that come without one.
void SetGraphicsApi(int32_t nApi);

ESceneMixerError WaitGetPoses_005(TrackedDevicePose_t* pPoses, uint32_t unCount);

/// The v of an OpenGL texture's bounds runs the other way than in later versions.
ESceneMixerError Submit_006(EVREye eEye, void* pTexture, const VRTextureBounds_t* pBounds);

ESceneMixerError Submit_007(EVREye eEye, ETextureType eType, void* pTexture,
                            const VRTextureBounds_t* pBounds);
ESceneMixerError Submit_008(EVREye eEye, ETextureType eType, void* pTexture,
                            const VRTextureBounds_t* pBounds, EVRSubmitFlags eFlags);

/// Submitting an eye twice is no error.
ESceneMixerError Submit_017(EVREye eEye, const Texture_t* pTexture,
                            const VRTextureBounds_t* pBounds, EVRSubmitFlags eFlags);

void StartColorFade_003(float flSeconds, float flRed, float flGreen, float flBlue, float flAlpha);
void StartColorFade_004(float flSeconds, float flRed, float flGreen, float flBlue, float flAlpha,
                        bool bUnused);
ESceneMixerError SetSkyboxOverride_008(ETextureType eType, void* pFront, void* pBack, void* pLeft,
                                       void* pRight, void* pTop, void* pBottom);
ESceneMixerError SetStageOverride_023(const char* pchModelPath, const HmdMatrix34_t* pTransform,
                                      float flInnerRadius, float flOuterRadius,
                                      const HmdColor_t* pSecondaryColor);

} // namespace vr::adapters
