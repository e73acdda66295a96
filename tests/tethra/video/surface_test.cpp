#include "tethra/driver_tethra/video/trlencodepasses.h"

#include "tethra/driver_tethra/session/trlfiletimewatch.h"

#include "support/gpu/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A frame of four 64-pixel tiles in a column: eye 0's inset, its whole view, eye 1's inset and
// its whole view.
constexpr uint32_t k_unTile = 64;
constexpr uint32_t k_unFrameWidth = k_unTile;
constexpr uint32_t k_unFrameHeight = 4 * k_unTile;

/// The planes of an NV12 frame.
struct Planes_t {
    std::vector<uint8_t> bytes;
    uint8_t Y(uint32_t x, uint32_t y) const { return bytes.at(y * k_unFrameWidth + x); }
    /// Cb, Cr of the 2 x 2 pixels at (2x, 2y).
    std::pair<uint8_t, uint8_t> Chroma(uint32_t x, uint32_t y) const {
        const size_t unAt = k_unFrameWidth * k_unFrameHeight + y * k_unFrameWidth + 2 * x;
        return {bytes.at(unAt), bytes.at(unAt + 1)};
    }
};

class EncodeSurface : public testing::Test {
protected:
    explicit EncodeSurface(const std::string& sResourceFolder = "") : m_passes(sResourceFolder) {}

    void SetUp() override {
        m_pDevice = gpu::CreateDevice();
        ASSERT_TRUE(m_pDevice);
        ASSERT_TRUE(m_passes.CreateTarget(*m_pDevice, k_unFrameWidth, k_unFrameHeight, false));
        m_passes.CreateDrawResources(*m_pDevice);
    }

    /// A layer texture of RGBA pixels, the top row first.
    TRLSwapTextureEntry_t MakeLayer(uint32_t unSize,
                                    const std::function<support::Rgba_t(uint32_t, uint32_t)>& at) {
        std::vector<support::Rgba_t> pixels(size_t{unSize} * unSize);
        for (uint32_t y = 0; y < unSize; ++y)
            for (uint32_t x = 0; x < unSize; ++x)
                pixels[size_t{y} * unSize + x] = at(x, y);
        TRLSwapTextureEntry_t entry;
        entry.pTexture = m_pDevice->CreateTexture({.unWidth = unSize,
                                                   .unHeight = unSize,
                                                   .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                                   .unBindFlags = gpu::Bind_ShaderResource});
        m_pDevice->GetImmediateContext().UpdateTexture(*entry.pTexture, 0, nullptr, pixels.data(),
                                                       unSize * 4);
        entry.views[0] = m_pDevice->CreateShaderResourceView(*entry.pTexture);
        return entry;
    }

    /// The primary layer of mode 0, its inset window at the region's top left.
    TRLLayerConstants_t Constants(uint32_t unEye, uint32_t unRegion) const {
        const auto flRegion = static_cast<float>(unRegion);
        return {.textureBounds = {0, 0, 1, 1},
                .debugRegionColor = {1, 1, 1, 1},
                .encoderWidth = k_unFrameWidth,
                .encoderHeight = k_unFrameHeight,
                .eyeIndex = static_cast<float>(unEye),
                .encodeWidth = k_unTile,
                .encodeHeight = k_unTile,
                .regionWidth = flRegion,
                .regionHeight = flRegion,
                .layoutMode = 0,
                .primaryLayer = 1};
    }

    Planes_t DrawLayer(const TRLSwapTextureEntry_t& layer) {
        const uint32_t unRegion = layer.pTexture->GetDesc().unWidth;
        m_passes.DrawLayer(
            m_pDevice->GetImmediateContext(), 0,
            [&](uint32_t unEye) { return Constants(unEye, unRegion); }, &layer, &layer);
        return {support::ReadBytes(*m_passes.Target())};
    }

    gpu::CRef<gpu::IDevice> m_pDevice;
    TRLEncodePasses m_passes;
};

/// A driver resource folder whose shaders/genforencode.glsl the test writes.
class EditedConversion : public EncodeSurface {
protected:
    EditedConversion() : EncodeSurface(Folder()) {}
    ~EditedConversion() override { std::filesystem::remove_all(Folder()); }

    static std::string Folder() {
        return (std::filesystem::temp_directory_path() /
                ("tethra_shaders_" + std::to_string(getpid())))
            .string();
    }
    static std::string File() { return Folder() + "/shaders/genforencode.glsl"; }

    /// Writes the file with a newer write time, and lets the file-time watch see it.
    static void Write(const std::string& sText) {
        std::filesystem::create_directories(Folder() + "/shaders");
        const bool bExisted = std::filesystem::exists(File());
        const auto previous = bExisted ? std::filesystem::last_write_time(File())
                                       : std::filesystem::file_time_type::clock::now();
        std::ofstream(File()) << sText;
        std::filesystem::last_write_time(File(), previous + std::chrono::seconds(1));
        SeeChanges();
    }
    static void SeeChanges() {
        // The watch re-reads one file a step: the conversion's and the clock's.
        for (int nStep = 0; nStep < 2; ++nStep)
            TRLFileTimeWatch::Get().Step();
    }
    Planes_t Redraw() {
        EXPECT_TRUE(m_passes.CreateTarget(*m_pDevice, k_unFrameWidth, k_unFrameHeight, false));
        m_passes.CreateDrawResources(*m_pDevice);
        return DrawLayer(MakeLayer(32, [](uint32_t, uint32_t) { return support::k_red; }));
    }
};

/// Luma is the frame layout in quarters from one half; chroma a fixed pair.
constexpr char k_pchLayoutProgram[] = R"(#version 450
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "encodeconstants.glsl"
layout(location = 0) out vec4 color;
void main() {
#ifdef PS_MAIN_CHROMA
    color = vec4(0.25, 0.75, 0.0, 1.0);
#else
    color = vec4(0.5 + float(PRECODE) / 4.0, 0.0, 0.0, 1.0);
#endif
}
)";

bool IsNear(int nValue, int nWanted, int nTolerance) {
    return std::abs(nValue - nWanted) <= nTolerance;
}
/// Within the rounding of an 8-bit target.
bool IsClose(int nValue, int nWanted) {
    return IsNear(nValue, nWanted, 1);
}

} // namespace

TEST_F(EncodeSurface, ColoursBecomeFullRangeBT709OfTheirSrgbValues) {
    struct Case_t {
        support::Rgba_t colour;
        int nY, nCb, nCr;
    };
    const Case_t cases[] = {
        {support::k_red, 54, 98, 255},
        {{128, 128, 128, 255}, 188, 128, 128}, // linear grey 0.5
        {support::k_black, 0, 128, 128},
    };
    for (const Case_t& c : cases) {
        const Planes_t planes =
            DrawLayer(MakeLayer(32, [&](uint32_t, uint32_t) { return c.colour; }));
        // The whole view of eye 1 and the inset of eye 0.
        for (const auto& [x, y] : {std::pair{10u, 100u}, std::pair{40u, 230u}, std::pair{5u, 5u}}) {
            EXPECT_PRED2(IsClose, planes.Y(x, y), c.nY) << c.colour << " at " << x << ", " << y;
            const auto [cb, cr] = planes.Chroma(x / 2, y / 2);
            EXPECT_PRED2(IsClose, cb, c.nCb) << c.colour;
            EXPECT_PRED2(IsClose, cr, c.nCr) << c.colour;
        }
    }
}

TEST_F(EncodeSurface, TheWholeViewIsFilteredAndTheInsetKeepsTheSourcePixels) {
    // A one-pixel checker twice the tile's size: resampled 2:1 it is grey, not black or white.
    const Planes_t planes = DrawLayer(MakeLayer(2 * k_unTile, [](uint32_t x, uint32_t y) {
        return (x + y) % 2 ? support::k_white : support::k_black;
    }));
    for (uint32_t y = k_unTile + 4; y < 2 * k_unTile - 4; ++y)
        for (uint32_t x = 4; x < k_unTile - 4; ++x)
            ASSERT_PRED3(IsNear, planes.Y(x, y), 188, 30) << x << ", " << y;
    // The inset: the region's top-left tile texel for pixel.
    for (uint32_t y = 0; y < k_unTile; ++y)
        for (uint32_t x = 0; x < k_unTile; ++x)
            ASSERT_EQ(planes.Y(x, y), (x + y) % 2 ? 255 : 0) << x << ", " << y;
}

TEST_F(EncodeSurface, TheClocksLitCellWalksWithTheFrameNumber) {
    const TRLSwapTextureEntry_t layer =
        MakeLayer(32, [](uint32_t, uint32_t) { return support::k_black; });
    const auto constants = [&](uint32_t unEye) { return Constants(unEye, 32); };
    gpu::IContext& context = m_pDevice->GetImmediateContext();
    // Frame 10: row 1 of the board, which runs right to left, column 5. The board starts one
    // pixel in and 64 pixels above the bottom; its cells are 8 pixels.
    m_passes.DrawClock(context, constants, 10, &layer, &layer);
    Planes_t planes{support::ReadBytes(*m_passes.Target())};
    constexpr uint32_t unRow1 = k_unFrameHeight - 64 + 8 + 4;
    EXPECT_EQ(planes.Y(1 + 5 * 8 + 4, unRow1), 255);
    EXPECT_EQ(planes.Y(1 + 2 * 8 + 4, unRow1), 0);
    m_passes.DrawClock(context, constants, 13, &layer, &layer);
    planes = {support::ReadBytes(*m_passes.Target())};
    EXPECT_EQ(planes.Y(1 + 5 * 8 + 4, unRow1), 0);
    EXPECT_EQ(planes.Y(1 + 2 * 8 + 4, unRow1), 255);
}

TEST_F(EditedConversion, AnEditedProgramIsCompiledWithTheLayoutAndRecompiledWhenItChanges) {
    Write(k_pchLayoutProgram);
    m_passes.SetVariant(m_pDevice.Get(), 1);
    Planes_t planes = Redraw();
    EXPECT_PRED2(IsClose, planes.Y(10, 100), 191);
    EXPECT_PRED2(IsClose, planes.Chroma(5, 50).first, 64);
    EXPECT_PRED2(IsClose, planes.Chroma(5, 50).second, 191);

    // A mistake leaves the conversion undrawn until the file is mended.
    Write("#version 450\nvoid main() { color = ; }\n");
    planes = Redraw();
    EXPECT_EQ(planes.Y(10, 100), 0);
    Write(k_pchLayoutProgram);
    EXPECT_PRED2(IsClose, Redraw().Y(10, 100), 191);

    // Without the file the built-in program draws again.
    std::filesystem::remove(File());
    SeeChanges();
    EXPECT_PRED2(IsClose, Redraw().Y(10, 100), 54);
}
