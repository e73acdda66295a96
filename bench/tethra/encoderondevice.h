#pragma once

// The first maker's encoder and its library's stand-in on a device of the GPU layer, encoding
// frames of the headset's size, as the figures of the encoder share it.

#include "support/privatefolders.h"
#include "tethra/video/encoderfakes.h"

#include "tethra/driver_tethra/video/trlencodepasses.h"
#include "tethra/driver_tethra/video/videomaker1enc.h"

#include "gpu/device.h"
#include "os/library.h"
#include "support/motion/pannedpicture.h"
#include "vrcommon/paths/pathmanagerserver.h"
#include "vrcommon/properties/propertymanager.h"

#include <memory>
#include <stdexcept>

namespace benchtethra {

/// The headset's frame: four tiles of this size in a column.
constexpr int32_t k_nTile = 1024;
constexpr uint32_t k_unWidth = 1024;
constexpr uint32_t k_unHeight = 4096;
/// The compositor's layer, each eye's view a square of this size.
constexpr uint32_t k_unLayerSize = 2048;

inline TRLLayerConstants_t HeadsetLayerConstants(uint32_t unEye) {
    return {.textureBounds = {0, 0, 1, 1},
            .debugRegionColor = {1, 1, 1, 1},
            .encoderWidth = k_unWidth,
            .encoderHeight = k_unHeight,
            .eyeIndex = static_cast<float>(unEye),
            .encodeWidth = k_nTile,
            .encodeHeight = k_nTile,
            .foveationWindowX = (k_unLayerSize - k_nTile) / 2,
            .foveationWindowY = (k_unLayerSize - k_nTile) / 2,
            .regionWidth = k_unLayerSize,
            .regionHeight = k_unLayerSize,
            .layoutMode = 0,
            .primaryLayer = 1};
}

/// The encode surface's conversion passes with one layer to draw, as the present thread has them.
struct CompositorFrame_t {
    TRLEncodePasses passes;
    TRLSwapTextureEntry_t layer;

    /// sResourceFolder, where given, holds the driver's shaders/genforencode.glsl to draw with.
    explicit CompositorFrame_t(gpu::IDevice& device, const std::string& sResourceFolder = "")
        : passes(sResourceFolder) {
        if (!passes.CreateTarget(device, k_unWidth, k_unHeight, false))
            throw std::runtime_error("no encode target");
        passes.CreateDrawResources(device);
        layer.pTexture = device.CreateTexture({.unWidth = k_unLayerSize,
                                               .unHeight = k_unLayerSize,
                                               .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                               .unBindFlags = gpu::Bind_ShaderResource});
        if (layer.pTexture)
            layer.views[0] = device.CreateShaderResourceView(*layer.pTexture);
        if (!layer.views[0])
            throw std::runtime_error("no layer texture");
    }
    /// Records both passes of the layer into the target.
    void Draw(gpu::IContext& context) {
        passes.DrawLayer(context, 0, HeadsetLayerConstants, &layer, &layer);
    }
};

/// Feeds the fake session's sender, or a real link's frame transport once one is given.
struct EncoderOnDevice_t {
    gpu::CRef<gpu::IDevice> pDevice;
    CPropertyManager properties;
    CPathManager_Server paths{properties};
    fakes::CDeviceSession session{properties, paths};
    encodertest::CHeadset headset{session};
    std::unique_ptr<videomaker1enc> pEncoder;
    gpu::CRef<gpu::ITexture> pPicture;

    EncoderOnDevice_t() {
        auto loaded =
            os::CLibrary::Load(support::BuildPath("testbin/vendor/nvapi/nvEncodeAPI64.so"));
        if (!loaded)
            throw std::runtime_error("the encoder library's stand-in is missing");
        loaded->Leak();
        pDevice = gpu::CreateDevice({});
        if (!pDevice)
            throw std::runtime_error("no GPU device");
        pEncoder = std::make_unique<videomaker1enc>(headset);
        if (!pEncoder->Initialize(0, pDevice.Get(), &pDevice->GetImmediateContext()))
            throw std::runtime_error("the encoder did not start");
        pEncoder->SetLayoutMode(TRLLayout_FourTilesInAColumn);
        pEncoder->ApplyLayoutLimits();
        int32_t nWidth = k_nTile, nHeight = k_nTile;
        pEncoder->SetEncodeSize(nWidth, nHeight);
        pPicture =
            support::MakePannedTexture(*pDevice, k_unWidth, k_unHeight, 0, 0, gpu::EFormat::NV12);
    }
};

} // namespace benchtethra
