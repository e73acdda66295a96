#pragma once

#include "scenemixer/passes/distortparams.h"
#include "scenemixer/passes/passtypes.h"
#include "scenemixer/passes/shaderconstants.h"
#include "tandril/initerror.h"
#include "vrcommon/vrrenderer/ownedresource.h"

#include <string>

/// Fades a mura image, of one byte a pixel, to the value that the offset makes neutral.
void FeatherMuraImage(std::span<uint8_t> pixels, uint32_t unWidth, const MuraFeather_t& feather,
                      float flOffset);

/// What a headset wants done about its panel's flaws. Mura is uneven brightness: each pixel is
/// scaled by 1 + (image + offset) x scale. Ghosts are the traces of the previous frame: each value
/// gets (table + offset) x scale added, looked up by the previous value and the wanted one.
class CCorrectionImages {
public:
    /// What one draw reads, and where it leaves its values for the next frame. Any may be null.
    struct Textures_t {
        IVRRenderer::Texture* pMura = nullptr;
        IVRRenderer::Texture* pGhostTable = nullptr;
        IVRRenderer::Texture* pLastFrame = nullptr;
        IVRRenderer::Texture* pThisFrame = nullptr;

        bool IsAnyUsed() const { return pMura || pThisFrame; }
    };

    CCorrectionImages(IVRRenderer& renderer, uint32_t unDisplayWidth, uint32_t unDisplayHeight)
        : m_renderer(renderer), m_unDisplayWidth(unDisplayWidth),
          m_unDisplayHeight(unDisplayHeight) {}

    /// An image that cannot be loaded only turns ghost correction off.
    vr::EVRInitError InitGhostCorrection();
    bool LoadMCImage(const MuraFeather_t& feather, std::string* psError);
    bool HasMuraImage() const { return bool(m_mura); }
    void FlipGhostCorrection() { m_unGhostParity ^= 1; }
    /// Forgets what the panel showed, as at the start.
    void ClearLastFrames();

    /// Also writes the corrections' constants.
    Textures_t Prepare(const DistortParams_t& params, DistortConstants_t& constants) const;

private:
    bool LoadGCImage();
    /// Why it failed; empty when it did not.
    std::string CreateMuraTexture(const MuraFeather_t& feather);

    IVRRenderer& m_renderer;
    const uint32_t m_unDisplayWidth;
    const uint32_t m_unDisplayHeight;

    COwnedTexture m_mura;
    float m_flMuraOffset = 0;
    float m_flMuraScale = 1;

    COwnedTexture m_ghostTable;
    std::array<COwnedTexture, 2> m_lastFrames; ///< Only with ghost correction.
    uint32_t m_unGhostParity = 0;
    float m_flGhostOffset = 0;
    float m_flGhostScale = 1;
    float m_flGhostPrescale = 1;
};
