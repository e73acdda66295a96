#pragma once

#include "tandril/errors.h"
#include "tandril/legacy/scenemixerrecords.h"

// Up to version 5 the compositor interface owns one overlay. It is made on first use and lives as
// long as the process. Null settings keep the ones before.
namespace vr::adapters {

/// Takes effect when the overlay is next set.
void SetGamma_005(float flGamma);

void SetGamma_008(float flUnused);
float GetGamma();
OverlaySettings004_t GetOverlayDefaults_004();
void GetOverlayDefaults_005(OverlaySettings005_t* pSettings);
EVROverlayError SetOverlay_004(void* pTexture, const OverlaySettings004_t* pSettings);
EVROverlayError SetOverlay_005(void* pTexture, const OverlaySettings005_t* pSettings);
EVROverlayError SetOverlayRaw_004(const void* pPixels, uint32_t unWidth, uint32_t unHeight,
                                  uint32_t unBytesPerPixel, const OverlaySettings004_t* pSettings);
EVROverlayError SetOverlayRaw_005(const void* pPixels, uint32_t unWidth, uint32_t unHeight,
                                  uint32_t unBytesPerPixel, const OverlaySettings005_t* pSettings);
EVROverlayError SetOverlayFromFile_004(const char* pchPath, const OverlaySettings004_t* pSettings);
EVROverlayError SetOverlayFromFile_005(const char* pchPath, const OverlaySettings005_t* pSettings);
void ClearOverlay();

} // namespace vr::adapters
