#pragma once

#include "gpu/device.h"
#include "scenemixer/passes/systemlayerframeparams.h"
#include "vrcommon/images/image.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <future>

/// The sky behind everything that the system layer draws: an image that the settings name, or the
/// default one. Images are read away from the render thread, then made a texture on it.
class CBackground {
public:
    /// The render thread, when the environment settings have changed. An empty path is none.
    void SetImagePath(const std::string& sPath);
    /// The render thread. A client's skybox goes before this one.
    void BuildFrame(gpu::IDevice& device, const SystemLayerSharedState_t& state, Skybox_t& skybox);

private:
    void TakeLoadedImage(gpu::IDevice& device);

    std::string m_sApplied;
    std::future<std::optional<Image_t>> m_pending;
    gpu::CRef<gpu::ITexture> m_pTexture;
};

/// The image that the setting "background" names, resolved as a resource where it is no absolute
/// path, or the default sky; empty where the setting is a colour.
std::string ChooseBackgroundImage(const std::string& sSetting);
