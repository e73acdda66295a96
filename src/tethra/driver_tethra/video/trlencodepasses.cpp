/*
 * Draws the compositor's layers and a debug clock into one NV12 or P010 texture, the luma plane
 * first and then the chroma plane. CreateTarget comes first, then CreateDrawResources, because the
 * clock's geometry depends on the target's size; drawing needs both. DrawLayer and DrawClock
 * describe each plane as a pass and hand it to DrawPlane, which uploads the constants and binds
 * the source for each eye. SplitLayout then decides whether an eye is drawn as one quad or as two
 * parts with a program each. Release drops only what belongs to the target, while programs,
 * sampler, blend states and the constant buffer stay for the next one.
 */
#include "tethra/driver_tethra/video/trlencodepasses.h"

#include "tethra/driver_tethra/session/trldriverlog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr uint32_t k_builtInConversion[] = {
#include "genforencode.frag.inc"
};
constexpr uint32_t k_builtInConversionChroma[] = {
#include "genforencodechroma.frag.inc"
};
constexpr uint32_t k_builtInClock[] = {
#include "clock.frag.inc"
};
constexpr uint32_t k_builtInClockChroma[] = {
#include "clockchroma.frag.inc"
};
constexpr uint32_t k_builtInWhole[] = {
#include "genforencodewhole.frag.inc"
};
constexpr uint32_t k_builtInWholeChroma[] = {
#include "genforencodewholechroma.frag.inc"
};
constexpr uint32_t k_builtInInset[] = {
#include "genforencodeinset.frag.inc"
};
constexpr uint32_t k_builtInInsetChroma[] = {
#include "genforencodeinsetchroma.frag.inc"
};
constexpr uint32_t k_builtInInsetMarked[] = {
#include "genforencodeinsetmarked.frag.inc"
};
constexpr uint32_t k_builtInInsetMarkedChroma[] = {
#include "genforencodeinsetmarkedchroma.frag.inc"
};

/// Of a layer's flags, the conversion program's: the foveation marker over the inset.
constexpr uint32_t k_unMarkerFlag = 256;

/// The clock's board starts this far above the frame's bottom edge.
constexpr float k_flClockRowsFromBottom = 64;
/// The clock's square, pixels from the lower left corner.
constexpr float k_flClockSquare = 128;

// An empty folder must give an empty path, or the result would point to "/shaders/" at the root of
// the drive. A folder "res" gives "res/shaders/clock.glsl".
std::string ProgramPath(const std::string& sFolder, const char* pchName) {
    return sFolder.empty() ? std::string() : sFolder + "/shaders/" + pchName;
}

/// Position x, y, z and texture u, v, w: the layout of every encode surface vertex buffer.
struct EncodeVertex_t {
    float position[3];
    float texture[3];
};
// Six floats of 4 bytes without padding. The quads are uploaded as raw bytes and Draw passes this
// size as the stride, so a new field changes what the vertex programs read.
static_assert(sizeof(EncodeVertex_t) == 24);
using EncodeQuad_t = std::array<EncodeVertex_t, 4>;

/// Eye 0 draws the upper half of the frame, eye 1 the lower; w is the eye.
constexpr EncodeQuad_t k_eyeQuads[2] = {
    {{{{-1, 1, 0}, {0, 1, 0}},
      {{1, 1, 0}, {1, 1, 0}},
      {{-1, 0, 0}, {0, 0, 0}},
      {{1, 0, 0}, {1, 0, 0}}}},
    {{{{-1, 0, 0}, {0, 1, 1}},
      {{1, 0, 0}, {1, 1, 1}},
      {{-1, -1, 0}, {0, 0, 1}},
      {{1, -1, 0}, {1, 0, 1}}}},
};

/// Of the layouts that split an eye's half into its whole view and its inset, as the conversion
/// program reads its constant: the four tiles in a column split it across; the grid, 1, down.
constexpr uint32_t k_unLayoutColumn = 0;

// Position and texture are averaged alike, so a half quad gives each pixel the coordinates that
// the whole quad would. Between eye 0's left corners, y 1 with v 1 and y 0 with v 0, this gives y
// 0.5 with v 0.5.
EncodeVertex_t Midpoint(const EncodeVertex_t& first, const EncodeVertex_t& second) {
    EncodeVertex_t middle;
    for (size_t i = 0; i < 3; ++i) {
        middle.position[i] = (first.position[i] + second.position[i]) / 2;
        middle.texture[i] = (first.texture[i] + second.texture[i]) / 2;
    }
    return middle;
}

/// The whole view's and the inset's parts of an eye's quad (corners top left, top right, bottom
/// left, bottom right). The inset is where the program finds texture v (column) or u (grid) at
/// least one half: the upper or the right half of the quad.
std::array<EncodeQuad_t, 2> QuadParts(const EncodeQuad_t& quad, uint32_t unLayout) {
    const auto& [topLeft, topRight, bottomLeft, bottomRight] = quad;
    if (unLayout == k_unLayoutColumn) {
        const EncodeVertex_t left = Midpoint(topLeft, bottomLeft);
        const EncodeVertex_t right = Midpoint(topRight, bottomRight);
        // The whole view comes first and the inset second, the order in which the buffers and the
        // programs of a pass are indexed. For eye 0 the whole view covers y 0 to 0.5 and the inset
        // y 0.5 to 1. Each part keeps the corner order that the triangle strip needs.
        return {{{{left, right, bottomLeft, bottomRight}}, {{topLeft, topRight, left, right}}}};
    }
    // Any layout but the column ends here. For eye 0 the cut is at x 0, where u is 0.5: the whole
    // view lies left of it, the inset right.
    const EncodeVertex_t top = Midpoint(topLeft, topRight);
    const EncodeVertex_t bottom = Midpoint(bottomLeft, bottomRight);
    return {{{{topLeft, top, bottomLeft, bottom}}, {{top, topRight, bottom, bottomRight}}}};
}

EncodeQuad_t ClockQuad(int32_t nFrameWidth, int32_t nFrameHeight) {
    // Pixels become clip space, which runs from -1 to 1: in a frame 2048 wide, 128 / 2048 * 2 - 1
    // puts the right edge at -0.875. The cap at 1 keeps the square inside a frame narrower than
    // 128 pixels.
    const float flRight = std::min(k_flClockSquare / static_cast<float>(nFrameWidth), 1.0f) * 2 - 1;
    const float flTop = std::min(k_flClockSquare / static_cast<float>(nFrameHeight), 1.0f) * 2 - 1;
    return {{{{-1, flTop, 0}, {0, 1, 0}},
             {{flRight, flTop, 0}, {1, 1, 0}},
             {{-1, -1, 0}, {0, 0, 0}},
             {{flRight, -1, 0}, {1, 0, 0}}}};
}

/// The encode target's formats by bit depth: the texture, its luma view, its chroma view.
struct TargetFormats_t {
    gpu::EFormat eTexture;
    gpu::EFormat eLuma;
    gpu::EFormat eChroma;
};
// Indexed by the 10-bit flag, 8-bit formats first. Both views look at the same texture, and the
// view's format selects the plane: one channel for luma, two for chroma.
constexpr TargetFormats_t k_targetFormats[2] = {
    {gpu::EFormat::NV12, gpu::EFormat::R8_UNorm, gpu::EFormat::R8G8_UNorm},
    {gpu::EFormat::P010, gpu::EFormat::R16_UNorm, gpu::EFormat::R16G16_UNorm},
};

} // namespace

// The order must match EProgram, whose values index this array. The last six, for the whole view
// and the inset, get no path, so they cannot follow an edited genforencode.glsl; SplitLayout
// therefore gives them up once the conversion program is not the built-in one.
TRLEncodePasses::TRLEncodePasses(const std::string& sResourceFolder)
    : m_programs{
          TRLEncodeProgram(ProgramPath(sResourceFolder, "genforencode.glsl"), false,
                           k_builtInConversion),
          TRLEncodeProgram(ProgramPath(sResourceFolder, "genforencode.glsl"), true,
                           k_builtInConversionChroma),
          TRLEncodeProgram(ProgramPath(sResourceFolder, "clock.glsl"), false, k_builtInClock),
          TRLEncodeProgram(ProgramPath(sResourceFolder, "clock.glsl"), true, k_builtInClockChroma),
          TRLEncodeProgram("", false, k_builtInWhole),
          TRLEncodeProgram("", true, k_builtInWholeChroma),
          TRLEncodeProgram("", false, k_builtInInset),
          TRLEncodeProgram("", true, k_builtInInsetChroma),
          TRLEncodeProgram("", false, k_builtInInsetMarked),
          TRLEncodeProgram("", true, k_builtInInsetMarkedChroma)} {}

void TRLEncodePasses::Release() {
    m_pLumaView = m_pChromaView = nullptr;
    m_pTarget = nullptr;
    // The clock's quad was computed for the old target's size. Emptying the buffers is also what
    // makes CreateDrawResources build them again.
    m_vertexBuffers = {};
    m_partBuffers = {};
}

// The old target goes first, even if the new one then fails. After success the vertex buffers are
// still empty, and DrawPlane skips both eyes until CreateDrawResources has run.
bool TRLEncodePasses::CreateTarget(gpu::IDevice& device, uint32_t unWidth, uint32_t unHeight,
                                   bool b10Bit) {
    Release();
    TRLLogMessage(false, "Using 10bit mode: %d\n", b10Bit ? 1 : 0);
    const TargetFormats_t& formats = k_targetFormats[b10Bit ? 1 : 0];
    gpu::EResult eResult = gpu::EResult::Ok;
    m_pTarget =
        device.CreateTexture({.unWidth = unWidth,
                              .unHeight = unHeight,
                              .eFormat = formats.eTexture,
                              .unBindFlags = gpu::Bind_RenderTarget | gpu::Bind_ShaderResource},
                             &eResult);
    if (!m_pTarget) {
        TRLLogMessage(false, "Failed to create d3d11textures: %08x\n",
                      static_cast<uint32_t>(eResult));
        return false;
    }
    m_pChromaView = device.CreateRenderTargetView(*m_pTarget, {formats.eChroma});
    m_pLumaView = device.CreateRenderTargetView(*m_pTarget, {formats.eLuma});
    if (!m_pChromaView || !m_pLumaView) {
        TRLLogMessage(false, "Error: CreateRenderTargetView could not generate target view.\n");
        return false;
    }
    return true;
}

// May be called repeatedly: what exists is kept, what is missing or failed before is tried again,
// and the programs are asked to reload each time.
void TRLEncodePasses::CreateDrawResources(gpu::IDevice& device) {
    // Colour is weighted by the layer's alpha: at alpha 0.25 the result is a quarter of the layer
    // and three quarters of what lies below. The alpha channel itself is simply overwritten.
    if (!m_pOverlayBlend)
        m_pOverlayBlend = device.CreateBlendState({.bEnable = true,
                                                   .eSrcColor = gpu::EBlendFactor::SrcAlpha,
                                                   .eDstColor = gpu::EBlendFactor::InvSrcAlpha,
                                                   .eSrcAlpha = gpu::EBlendFactor::One,
                                                   .eDstAlpha = gpu::EBlendFactor::Zero});
    if (!m_pReplaceBlend)
        m_pReplaceBlend = device.CreateBlendState({.bEnable = true});
    // Buffer 0 can speak for all three, because CreateVertexBuffers empties the whole array when
    // one of them fails.
    if (!m_vertexBuffers[0] && m_pTarget)
        CreateVertexBuffers(device);
    if (!m_pSampler) {
        m_pSampler = device.CreateSamplerState({.eFilter = gpu::EFilter::Trilinear,
                                                .unMaxAnisotropy = 8,
                                                .flMaxLOD = std::numeric_limits<float>::max()});
        if (!m_pSampler)
            TRLLogMessage(false, "Error: Could not create sampler\n");
    }
    for (TRLEncodeProgram& program : m_programs)
        program.Reload(device);
    if (!m_pConstants) {
        // Dynamic usage with CPU write access is what allows DrawPlane to map the buffer anew for
        // each eye.
        m_pConstants = device.CreateBuffer({sizeof(TRLLayerConstants_t), gpu::EUsage::Dynamic,
                                            gpu::Bind_ConstantBuffer, gpu::CpuAccess_Write});
        if (!m_pConstants)
            TRLLogMessage(false, "FAILED: Could not create constant buffer.\n");
    }
}

// Buffers 0 and 1 hold the eyes' quads and buffer 2 the clock's. The target must exist, as its
// size shapes the clock.
void TRLEncodePasses::CreateVertexBuffers(gpu::IDevice& device) {
    const gpu::TextureDesc_t& frame = m_pTarget->GetDesc();
    const EncodeQuad_t clock =
        ClockQuad(static_cast<int32_t>(frame.unWidth), static_cast<int32_t>(frame.unHeight));
    for (size_t unBuffer = 0; unBuffer < m_vertexBuffers.size(); ++unBuffer) {
        const EncodeQuad_t& quad = unBuffer < 2 ? k_eyeQuads[unBuffer] : clock;
        m_vertexBuffers[unBuffer] = device.CreateBuffer(
            {sizeof(EncodeQuad_t), gpu::EUsage::Default, gpu::Bind_VertexBuffer});
        if (!m_vertexBuffers[unBuffer]) {
            TRLLogMessage(false, "Error: CreateBuffer could not generate draw geometry.\n");
            m_vertexBuffers = {};
            return;
        }
        device.GetImmediateContext().UpdateBuffer(*m_vertexBuffers[unBuffer], 0,
                                                  std::as_bytes(std::span(quad)));
    }
    // Without them every eye is drawn whole, by the program that samples both parts.
    for (uint32_t unLayout = 0; unLayout < k_unSplitLayouts; ++unLayout)
        for (uint32_t unEye = 0; unEye < 2; ++unEye) {
            const std::array<EncodeQuad_t, 2> parts = QuadParts(k_eyeQuads[unEye], unLayout);
            for (uint32_t unPart = 0; unPart < Part_Count; ++unPart) {
                gpu::CRef<gpu::IBuffer>& pBuffer = m_partBuffers[unLayout][unEye][unPart];
                pBuffer = device.CreateBuffer(
                    {sizeof(EncodeQuad_t), gpu::EUsage::Default, gpu::Bind_VertexBuffer});
                // A part buffer that fails stays null and is not reported. SplitLayout finds the
                // gap and falls back for that layout alone.
                if (pBuffer)
                    device.GetImmediateContext().UpdateBuffer(
                        *pBuffer, 0, std::as_bytes(std::span(parts[unPart])));
            }
        }
}

// Without a device only the variant is recorded, and the reload is left to the next
// CreateDrawResources. With one, the programs are asked to reload at once.
void TRLEncodePasses::SetVariant(gpu::IDevice* pDevice, int32_t nLayoutMode) {
    for (TRLEncodeProgram& program : m_programs) {
        program.SetVariant(std::to_string(nLayoutMode));
        if (pDevice)
            program.Reload(*pDevice);
    }
}

void TRLEncodePasses::DrawLayer(gpu::IContext& context, uint32_t unLayer,
                                const Constants& constants, const TRLSwapTextureEntry_t* pEye0,
                                const TRLSwapTextureEntry_t* pEye1) {
    // Clearing has to come before the blend state is set, or it would wipe it. Layer 0 uses the
    // replacing state, and each later layer is blended over what is already in the target.
    context.ClearState();
    context.SetBlendState(unLayer > 0 ? m_pOverlayBlend.Get() : m_pReplaceBlend.Get());
    DrawPlane(context,
              {Program_Luma,
               m_pLumaView.Get(),
               1,
               {Program_WholeLuma, Program_InsetLuma},
               Program_InsetMarkedLuma},
              constants, false, pEye0, pEye1);
    DrawPlane(context,
              {Program_Chroma,
               m_pChromaView.Get(),
               2,
               {Program_WholeChroma, Program_InsetChroma},
               Program_InsetMarkedChroma},
              constants, false, pEye0, pEye1);
}

void TRLEncodePasses::DrawClock(gpu::IContext& context, const Constants& constants,
                                uint32_t unFrame, const TRLSwapTextureEntry_t* pEye0,
                                const TRLSwapTextureEntry_t* pEye1) {
    const auto flHeight = static_cast<float>(m_pTarget->GetDesc().unHeight);
    // The clock reads floats 4-7 as its board's corner and the frame number.
    const Constants clockConstants = [&](uint32_t unEye) {
        // The constants are changed in a copy for each eye, after the caller's function has filled
        // them. With a frame 1080 high the board starts at 1080 - 64 = 1016.
        TRLLayerConstants_t values = constants(unEye);
        values.debugRegionColor[1] = flHeight - k_flClockRowsFromBottom;
        // A float holds whole numbers exactly up to 16777216; beyond that, neighbouring frame
        // numbers can become the same value.
        values.debugRegionColor[2] = static_cast<float>(unFrame);
        return values;
    };
    // No blend state is set after this, so the clock is not mixed with the picture by the state of
    // the last layer. The part programs in the passes below only fill their places, as SplitLayout
    // refuses every clock pass.
    context.ClearState();
    DrawPlane(context,
              {Program_ClockLuma,
               m_pLumaView.Get(),
               1,
               {Program_ClockLuma, Program_ClockLuma},
               Program_ClockLuma},
              clockConstants, true, pEye0, pEye1);
    DrawPlane(context,
              {Program_ClockChroma,
               m_pChromaView.Get(),
               2,
               {Program_ClockChroma, Program_ClockChroma},
               Program_ClockChroma},
              clockConstants, true, pEye0, pEye1);
}

void TRLEncodePasses::DrawPlane(gpu::IContext& context, const PlanePass_t& pass,
                                const Constants& constants, bool bClock,
                                const TRLSwapTextureEntry_t* pEye0,
                                const TRLSwapTextureEntry_t* pEye1) {
    const gpu::TextureDesc_t& frame = m_pTarget->GetDesc();
    const TRLEncodeProgram& program = m_programs[pass.eProgram];
    // The quads are in clip space, so the viewport alone fits them to the plane: a 1920 by 1080
    // frame has a 960 by 540 chroma plane.
    context.SetViewport({0, 0, static_cast<float>(frame.unWidth / pass.unDivisor),
                         static_cast<float>(frame.unHeight / pass.unDivisor), 0, 1});
    gpu::IRenderTargetView* const targets[] = {pass.pTarget};
    context.SetRenderTargets(targets, nullptr);
    // Set once from the pass's main program and kept for the part programs too, so these must
    // accept the same vertex layout.
    context.SetInputLayout(program.InputLayout());
    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        // The clock takes buffer 2 for both eyes, so its square is drawn twice in the same place,
        // the second time with eye 1's constants.
        gpu::IBuffer* const pVertices = m_vertexBuffers[bClock ? 2 : unEye].Get();
        // A missing resource skips the eye and reports nothing here; its area keeps what the
        // target held.
        if (!pVertices || !program.IsReady() || !m_pSampler || !m_pConstants)
            continue;
        const TRLLayerConstants_t values = constants(unEye);
        gpu::Mapped_t mapped;
        // Discarding gives the buffer fresh memory, so eye 0's draw keeps its values while eye 1's
        // are written. The old contents are lost with it, which is why the whole structure is
        // copied.
        if (context.Map(*m_pConstants, 0, gpu::EMapType::WriteDiscard, mapped) != gpu::EResult::Ok)
            continue;
        std::memcpy(mapped.pData, &values, sizeof(values));
        context.Unmap(*m_pConstants, 0);

        context.SetTopology(gpu::ETopology::TriangleStrip);
        gpu::IBuffer* const constantBuffers[] = {m_pConstants.Get()};
        context.SetConstantBuffers(gpu::EShaderStage::Vertex, 2, constantBuffers);
        context.SetConstantBuffers(gpu::EShaderStage::Pixel, 2, constantBuffers);
        gpu::IShaderResourceView* pView = pEye0 ? pEye0->views[0].Get() : nullptr;
        if (unEye == 1) {
            // Eye 1 takes the second view when both eyes share one entry that has it, and
            // otherwise the first view of its own entry. The extra test of pEye0 matters because
            // two null entries also compare equal; they leave no view bound.
            const bool bSecondSlice = pEye1 == pEye0 && pEye0 && pEye0->views[1];
            pView = bSecondSlice ? pEye0->views[1].Get() : pEye1 ? pEye1->views[0].Get() : nullptr;
        }
        gpu::IShaderResourceView* const views[] = {pView};
        context.SetShaderResources(gpu::EShaderStage::Pixel, 0, views);
        gpu::ISamplerState* const samplers[] = {m_pSampler.Get()};
        context.SetSamplers(gpu::EShaderStage::Pixel, 0, samplers);
        if (const std::optional<uint32_t> unLayout = SplitLayout(pass, values, bClock)) {
            // The flags travel as a float. Adding a half before the cut rounds to the nearest
            // whole number, so 255.9 still counts as 256, and the floor at 0 avoids converting a
            // negative value to unsigned.
            const bool bMarker = (static_cast<uint32_t>(std::max(values.subFlags + 0.5f, 0.0f)) &
                                  k_unMarkerFlag) != 0;
            for (uint32_t unPart = 0; unPart < Part_Count; ++unPart) {
                // The marker changes only the inset's program; the whole view is drawn the same
                // with or without it.
                const EProgram eProgram =
                    unPart == Part_Inset && bMarker ? pass.eMarkedInset : pass.partPrograms[unPart];
                Draw(context, m_programs[eProgram], *m_partBuffers[*unLayout][unEye][unPart]);
            }
        } else {
            Draw(context, program, *pVertices);
        }
    }
}

// Returns the layout to split by, or nullopt when the eye must be drawn whole. It is asked for
// each plane and eye, so one plane may be split while the other is not.
std::optional<uint32_t> TRLEncodePasses::SplitLayout(const PlanePass_t& pass,
                                                     const TRLLayerConstants_t& values,
                                                     bool bClock) const {
    // An edited program samples as it likes, and a layer above the first filters its inset too.
    if (bClock || !m_programs[pass.eProgram].UsesBuiltIn() || values.primaryLayer <= 0)
        return std::nullopt;
    const auto unLayout = static_cast<uint32_t>(std::max(values.layoutMode + 0.5f, 0.0f));
    if (unLayout >= k_unSplitLayouts)
        return std::nullopt;
    for (const EProgram eProgram : pass.partPrograms)
        if (!m_programs[eProgram].IsReady())
            return std::nullopt;
    // Required even when the marker is off, so switching the marker cannot change whether the eye
    // is split.
    if (!m_programs[pass.eMarkedInset].IsReady())
        return std::nullopt;
    for (const auto& parts : m_partBuffers[unLayout])
        for (const gpu::CRef<gpu::IBuffer>& pBuffer : parts)
            if (!pBuffer)
                return std::nullopt;
    // The parts meet between two rows (columns) of the plane, so that each pixel is drawn by the
    // part whose sampling the whole program would give it.
    const gpu::TextureDesc_t& frame = m_pTarget->GetDesc();
    const uint32_t unPlaneWidth = frame.unWidth / pass.unDivisor;
    const uint32_t unPlaneHeight = frame.unHeight / pass.unDivisor;
    // In a column the cut lies at a quarter of the plane's height within each half, so the height
    // must divide by 4; in the grid it lies at half the width. A frame 1084 high splits its luma,
    // but its chroma plane of 542 rows would be cut at row 135.5 and is drawn whole.
    const bool bWholeRows =
        unLayout == k_unLayoutColumn ? unPlaneHeight % 4 == 0 : unPlaneWidth % 2 == 0;
    return bWholeRows ? std::optional(unLayout) : std::nullopt;
}

// Binds only the vertices and the two shaders. Constants, source view, sampler, target, input
// layout and the strip topology, which turns the four vertices into two triangles, must already be
// set by DrawPlane.
void TRLEncodePasses::Draw(gpu::IContext& context, const TRLEncodeProgram& program,
                           gpu::IBuffer& vertices) {
    context.SetVertexBuffer(&vertices, sizeof(EncodeVertex_t));
    context.SetShader(gpu::EShaderStage::Vertex, program.VertexShader());
    context.SetShader(gpu::EShaderStage::Pixel, program.PixelShader());
    context.Draw(4);
}
