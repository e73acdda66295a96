/*
 * Reads the sky's image on a worker thread and hands its texture to each frame's skybox. A changed
 * path drops the old texture at once and starts a new read. BuildFrame then polls that read
 * without blocking and, once it has ended, makes the texture on the thread that calls it. While a
 * client overrides the skybox the poll is skipped, so a finished read waits until the override
 * ends.
 */
#include "scenemixer/systemlayer/background.h"

#include "tandril/resources.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"

using namespace vr;

namespace {

constexpr char k_pchDefaultSky[] = "backgrounds/aurorasky.png";

// Asks twice: first without a buffer to learn the size, then with one of that size. An empty
// result means that there is no resource interface or that it reported size 0.
std::string ResolveResource(const std::string& sName) {
    IVRResources* pResources = vr_internal::VRResources();
    if (!pResources)
        return {};
    const uint32_t unSize = pResources->GetResourceFullPath(sName.c_str(), nullptr, nullptr, 0);
    if (unSize == 0)
        return {};
    std::string sPath(unSize, '\0');
    pResources->GetResourceFullPath(sName.c_str(), nullptr, sPath.data(), unSize);
    sPath.resize(sPath.find('\0'));
    return sPath;
}

} // namespace

std::string ChooseBackgroundImage(const std::string& sSetting) {
    if (sSetting.starts_with('#'))
        return {};
    const std::string& sName = sSetting.empty() ? std::string(k_pchDefaultSky) : sSetting;
    return sName.starts_with('/') ? sName : ResolveResource(sName);
}

void CBackground::SetImagePath(const std::string& sPath) {
    // A path whose read failed stays applied too, so setting it again does not retry; another path
    // has to be set in between.
    if (sPath == m_sApplied)
        return;
    m_sApplied = sPath;
    m_pTexture = nullptr;
    // Letting go of a future from std::async waits for its task, so a read still under way ends
    // here, unused, before the next one starts.
    m_pending = {};
    if (sPath.empty())
        return;
    LogInfo("Loading background skybox texture async '%s'\n", sPath.c_str());
    // The path is captured by copy because the caller's string may be gone while the task runs.
    m_pending = std::async(std::launch::async, [sPath] {
        std::string sError;
        std::optional<Image_t> image = ReadImageFile(sPath, &sError);
        if (!image)
            LogWithLevel(LogLevel_Warning, "Unable to read background image '%s': %s\n",
                         sPath.c_str(), sError.c_str());
        return image;
    });
}

void CBackground::BuildFrame(gpu::IDevice& device, const SystemLayerSharedState_t& state,
                             Skybox_t& skybox) {
    if (state.ulSkyboxOverrideTextures[0] != 0) {
        skybox.textures = state.ulSkyboxOverrideTextures;
        skybox.colorSpaces = state.eSkyboxOverrideColorSpaces;
        return;
    }
    TakeLoadedImage(device);
    skybox = {};
    if (m_pTexture) {
        skybox.textures[0] = m_pTexture->GetSharedHandle();
        skybox.colorSpaces[0] = ColorSpace_Gamma;
    }
}

void CBackground::TakeLoadedImage(gpu::IDevice& device) {
    // get() leaves the future invalid, so each read is taken once and later frames return here.
    if (!m_pending.valid() ||
        m_pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    const std::optional<Image_t> image = m_pending.get();
    if (!image)
        return;
    m_pTexture = device.CreateTexture({.unWidth = image->unWidth,
                                       .unHeight = image->unHeight,
                                       .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                       .unBindFlags = gpu::Bind_ShaderResource,
                                       .unMiscFlags = gpu::Misc_Shared});
    if (!m_pTexture) {
        LogWithLevel(LogLevel_Error, "Unable to make the background's texture\n");
        return;
    }
    device.GetImmediateContext().UpdateTexture(*m_pTexture, 0, nullptr, image->pixels.data(), 0);
}
