#pragma once

#include "tethra/driver_tethra/video/trlencodelayer.h"
#include "tethra/driver_tethra/video/trlencodeprogram.h"
#include "tethra/driver_tethra/video/trlswaptexturesets.h"

#include "gpu/device.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

/// The draws that compose a frame for the encoder: the encode target (NV12, or P010 for 10 bits)
/// with a luma and a chroma view, and for each layer a luma and a chroma pass of both eyes through
/// the conversion programs, and the clock's two passes over them. The target's size is the
/// encoder's frame size. The compositor's present thread alone uses it.
class TRLEncodePasses {
public:
    /// One eye's constants for the layer being drawn.
    using Constants = std::function<TRLLayerConstants_t(uint32_t unEye)>;

    /// The edited programs are looked for in the resource folder's "shaders"; none without one.
    explicit TRLEncodePasses(const std::string& sResourceFolder);

    /// False, with a log line, when the target or its views cannot be made.
    bool CreateTarget(gpu::IDevice& device, uint32_t unWidth, uint32_t unHeight, bool b10Bit);
    /// Makes what is missing and rebuilds the programs whose files changed.
    void CreateDrawResources(gpu::IDevice& device);
    /// The frame layout as the programs' PRECODE.
    void SetVariant(gpu::IDevice* pDevice, int32_t nLayoutMode);
    void Release();

    gpu::ITexture* Target() const { return m_pTarget.Get(); }
    /// The first layer replaces the frame; later ones blend over it by their alpha. Eye 1 reads
    /// the second slice of eye 0's texture when both are the same array texture.
    void DrawLayer(gpu::IContext& context, uint32_t unLayer, const Constants& constants,
                   const TRLSwapTextureEntry_t* pEye0, const TRLSwapTextureEntry_t* pEye1);
    /// The frame marker in the lower left corner, its lit cell placed by the frame number.
    void DrawClock(gpu::IContext& context, const Constants& constants, uint32_t unFrame,
                   const TRLSwapTextureEntry_t* pEye0, const TRLSwapTextureEntry_t* pEye1);

private:
    enum EProgram {
        Program_Luma,
        Program_Chroma,
        Program_ClockLuma,
        Program_ClockChroma,
        Program_WholeLuma,
        Program_WholeChroma,
        Program_InsetLuma,
        Program_InsetChroma,
        Program_InsetMarkedLuma,
        Program_InsetMarkedChroma,
        Program_Count
    };
    /// The parts of an eye's half in the layouts that split it.
    enum EPart { Part_Whole, Part_Inset, Part_Count };
    static constexpr uint32_t k_unSplitLayouts = 2;
    struct PlanePass_t {
        EProgram eProgram;
        gpu::IRenderTargetView* pTarget;
        uint32_t unDivisor; ///< Of the frame's size: 2 for chroma.
        /// The built-in program's parts, or the clock's own program for both.
        std::array<EProgram, Part_Count> partPrograms;
        /// The inset's program while the flags ask for the foveation marker over it.
        EProgram eMarkedInset;
    };

    void DrawPlane(gpu::IContext& context, const PlanePass_t& pass, const Constants& constants,
                   bool bClock, const TRLSwapTextureEntry_t* pEye0,
                   const TRLSwapTextureEntry_t* pEye1);
    /// The layout whose parts this eye's draw may be split into, when it may be.
    std::optional<uint32_t> SplitLayout(const PlanePass_t& pass, const TRLLayerConstants_t& values,
                                        bool bClock) const;
    void Draw(gpu::IContext& context, const TRLEncodeProgram& program, gpu::IBuffer& vertices);
    void CreateVertexBuffers(gpu::IDevice& device);

    std::array<TRLEncodeProgram, Program_Count> m_programs;
    gpu::CRef<gpu::ITexture> m_pTarget;
    gpu::CRef<gpu::IRenderTargetView> m_pLumaView;
    gpu::CRef<gpu::IRenderTargetView> m_pChromaView;
    gpu::CRef<gpu::IBlendState> m_pOverlayBlend;
    gpu::CRef<gpu::IBlendState> m_pReplaceBlend;
    /// The eyes' halves, then the clock's square (of which only the first is drawn).
    std::array<gpu::CRef<gpu::IBuffer>, 6> m_vertexBuffers;
    /// Of each layout that splits the eyes' halves, each eye's parts.
    std::array<std::array<std::array<gpu::CRef<gpu::IBuffer>, Part_Count>, 2>, k_unSplitLayouts>
        m_partBuffers;
    gpu::CRef<gpu::ISamplerState> m_pSampler;
    gpu::CRef<gpu::IBuffer> m_pConstants;
};
