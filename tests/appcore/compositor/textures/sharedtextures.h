#pragma once

#include "appcore/compositor/textures/scenemixersharedtextures.h"
#include "support/gpu/gpulog.h"
#include "support/gpu/picture.h"
#include "support/logcapture.h"
#include "support/system/runningsystem.h"
#include "support/vulkan/applicationcommands.h"
#include "tandril/tandril_api.h"

#include <list>

enum class EApi { D3D11, D3D12, Vulkan, OpenGL };

/// What an application has drawn: each pixel tells its place and its layer.
struct Source_t {
    uint32_t unWidth = 48;
    uint32_t unHeight = 40;
    uint32_t unLayers = 1;
    uint32_t unSamples = 1;
    gpu::EFormat eFormat = gpu::EFormat::R8G8B8A8_UNorm_sRGB;
    bool bDepth = false;

    static support::Rgba_t GetColor(uint32_t x, uint32_t y, uint32_t unLayer);
    /// With several samples it is that of the first pixel everywhere.
    static float GetDepth(uint32_t x, uint32_t y) { return (1 + x + 128 * y) / 16384.0f; }
};

/// A texture as it is handed in, and what came of that.
struct Submission_t {
    Source_t source;
    vr::TextureWithDepth_t texture{};
    vr::EVRSubmitFlags eFlags = vr::Submit_Default;

    vr::VRTextureBounds_t givenBounds{};
    vr::VRTextureBounds_t bounds{};
    SharedHandleRecord record{};
    bool bCreated = false;

    vr::SharedTextureHandle_t GetColorHandle() const { return record.rulColor[record.unIndex]; }
};

/// A manager of its own in an application, whose results a second device reads as the compositor
/// would. Everything runs under the validation layer.
class SharedTextures : public support::RunningSystem {
protected:
    void SetUp() override;
    ~SharedTextures() override;

    static void Become(vr::EVRApplicationType eType);
    void AllowFiltering(int32_t nMaxWidth, int32_t nMaxHeight);
    /// Each call replaces the context.
    void MakeGLContext();
    const support::CVulkanApplication& Vulkan();

    Submission_t Draw(EApi eApi, const Source_t& source = {});

    /// Fills in the texture, the bounds, the flags and the outputs. Each call completes a frame.
    EPrepareResult Prepare(Submission_t& submission, SharedTextureParams params = {},
                           const vr::VRTextureBounds_t& bounds = vr::k_fullTextureBounds);

    /// Hands the frame over and opens one of its textures.
    gpu::CRef<gpu::ITexture> Receive(vr::SharedTextureHandle_t ulTexture);

    /// Whether the rewritten bounds show what the given ones did.
    testing::AssertionResult Arrives(const Submission_t& submission, uint32_t unLayer = 0,
                                     uint32_t unTargetSlice = 0, int nTolerance = 1);

    support::CGpuLog m_gpuLog;
    support::CLogCapture m_log;
    const gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    const gpu::CRef<gpu::IDevice> m_pCompositor = gpu::CreateDevice();
    std::optional<support::CVulkanApplication> m_vulkan;
    std::list<support::CApplicationImage> m_images;
    CSceneMixerSharedTextures m_manager;

private:
    gpu::CRef<gpu::ITexture> DrawColor(const Source_t& source);
    gpu::CRef<gpu::ITexture> DrawDepth(const Source_t& source);
    void* HandIn(EApi eApi, gpu::CRef<gpu::ITexture> pTexture);
    void DrawInOpenGL(Submission_t& submission);

    std::vector<gpu::CRef<gpu::ITexture>> m_textures;
    std::list<vr::D3D12TextureData_t> m_d3d12Records;
};
