#pragma once

#include "appcore/openxr/backends/layers.h"
#include "appcore/openxr/bindings/binding.h"
#include "tandril/textures.h"

/// A layer's image as the compositor client takes it. Its handles are good until that swapchain is
/// asked for another.
struct PresentableTexture_t {
    PresentableTexture_t() = default;
    PresentableTexture_t(void* pHandle, vr::ETextureType eType,
                         vr::EVRSubmitFlags eHowToRead = vr::Submit_Default)
        : eFlags(eHowToRead) {
        texture.pHandle = pHandle;
        texture.eType = eType;
    }

    vr::TextureWithPoseAndDepth_t texture{};
    vr::EVRSubmitFlags eFlags = vr::Submit_Default;
};

/// A swapchain whose images go through the compositor client. It is asked for them between the
/// binding's PreEndFrame and PostEndFrame.
class CQxrSwapchainTandril : public CQxrSwapchainBase {
public:
    using CQxrSwapchainBase::CQxrSwapchainBase;

    /// The session's binding made it, so it is one of these whenever the back-end is Tandril.
    static CQxrSwapchainTandril& Of(const LayerImage_t& image) {
        return static_cast<CQxrSwapchainTandril&>(*image.pSwapchain);
    }

    virtual PresentableTexture_t GetPresentableTexture(const LayerImage_t& image) = 0;

    /// Makes the image the depth of a colour texture.
    virtual XrResult GetPresentableDepthTexture(const LayerImage_t& image,
                                                PresentableTexture_t& color) {
        color.texture.depth.pHandle = GetPresentableTexture(image).texture.pHandle;
        return XR_SUCCESS;
    }
};

/// A binding whose swapchains are those.
class IXrBindingTandril : public IXrBinding {
public:
    static constexpr uint32_t k_unBlankSize = 16;

    /// Black, for frames without a projection layer. Between PreEndFrame and PostEndFrame.
    virtual vr::Texture_t GetBlankTexture() = 0;

protected:
    static constexpr std::array<uint32_t, k_unBlankSize * k_unBlankSize> k_blankPixels{};
};
