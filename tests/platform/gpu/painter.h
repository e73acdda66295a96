#pragma once

#include "support/gpu/gpulog.h"
#include "support/gpu/picture.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

using namespace gpu;
using namespace support;
using namespace std::chrono_literals;

inline constexpr uint32_t k_unPictureSlot = 1;

struct Quad_t {
    Rgba_t tint = k_white;
    IShaderResourceView* pPicture = nullptr;         ///< Null is white.
    std::array<float, 4> scaleAndOffset{1, 1, 0, 0}; ///< Of the clip-space square.
    float flDepth = 0.0f;
};

/// A validated device that draws quads. An error that the test has not taken fails it.
class CPainter {
public:
    CPainter();
    ~CPainter();

    CRef<ITexture> CreateTexture(TextureDesc_t desc, const Pixels& pixels = {});
    /// RGBA8, both a target and a shader resource.
    CRef<ITexture> CreateTarget(uint32_t unWidth, uint32_t unHeight, uint32_t unMiscFlags = 0);
    CRef<IBuffer> CreateBuffer(uint32_t unBindFlags, std::span<const std::byte> contents);

    /// Binds the whole pipeline.
    void Begin(ITexture& target, const ViewDesc_t& view = {}, IDepthStencilView* pDepth = nullptr);
    /// A clockwise strip, whose first triangle is the top left one.
    void Draw(const Quad_t& quad, uint32_t unVertices = 4);

    CGpuLog m_log;
    CRef<IDevice> m_pDevice = CreateDevice();
    CRef<IContext> m_pContext = &m_pDevice->GetImmediateContext();
    CRef<IShader> m_pComputeShader;
    CRef<IBuffer> m_pMaterial;

private:
    PipelineState_t m_state;
    CRef<IShaderResourceView> m_pWhite;
};

class Gpu : public PrivateSystem, public CPainter {};

template <typename T>
std::span<const std::byte> Bytes(const T& value) {
    return std::as_bytes(std::span(&value, 1));
}

/// Red and green over blue and white.
inline const Pixels k_corners{k_red, k_green, k_blue, k_white};
