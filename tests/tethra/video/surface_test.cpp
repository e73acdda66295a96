#include "tethra/driver_tethra/video/trlencodepasses.h"

#include "tethra/driver_tethra/session/trlfiletimewatch.h"

#include "support/gpu/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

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

/// The conversion of the primary layer, worked out on the processor from its definition, for a
/// frame of four square tiles, in a column or a 2 x 2 grid: the value of each sample in code
/// values (0 to 255) before it is rounded into the plane.
class CReferenceConversion {
public:
    struct Frame_t {
        uint32_t unTile;
        uint32_t unLayer;     ///< The layer's width and height, which are the eye's region.
        int32_t nWindowX = 0; ///< The inset's corner in the region.
        int32_t nWindowY = 0;
        bool bGrid = false;

        uint32_t Width() const { return bGrid ? 2 * unTile : unTile; }
        uint32_t Height() const { return bGrid ? 2 * unTile : 4 * unTile; }
    };
    using Layer = std::function<support::Rgba_t(uint32_t, uint32_t)>;

    CReferenceConversion(const Frame_t& frame, Layer layer)
        : m_frame(frame), m_layer(std::move(layer)) {}

    /// Y, or Cb and Cr, of the sample at (x, y) of the plane, whose pixels are unScale frame
    /// pixels across: 1 for luma, 2 for chroma. The whole view's filter takes the texel nearest
    /// the sample as its centre; where the sample lies within rounding of two texels' border,
    /// both centres are answers, and where it lies on the border of the eyes, or of the inset and
    /// the whole view, both sides' answers.
    std::vector<std::array<double, 2>> Sample(uint32_t x, uint32_t y, uint32_t unScale) const {
        const double flHalf = static_cast<double>(m_frame.Height()) / unScale / 2;
        std::vector<std::array<double, 2>> answers;
        if (std::abs(y + 0.5 - flHalf) < 1e-6) {
            AddSamples(x, y, unScale, 0, answers);
            AddSamples(x, y, unScale, 1, answers);
        } else {
            AddSamples(x, y, unScale, y < flHalf ? 0 : 1, answers);
        }
        return answers;
    }

private:
    using Colour = std::array<double, 4>;
    using Answers = std::vector<std::array<double, 2>>;

    void AddSamples(uint32_t x, uint32_t y, uint32_t unScale, uint32_t unEye,
                    Answers& answers) const {
        const double flPlaneWidth = static_cast<double>(m_frame.Width()) / unScale;
        const double flHalf = static_cast<double>(m_frame.Height()) / unScale / 2;
        const double u = (x + 0.5) / flPlaneWidth;
        const double v = 1 - (y - unEye * flHalf + 0.5) / flHalf;
        const double flPart = m_frame.bGrid ? u : v;
        if (flPart >= 0.5 - 1e-6) {
            // The inset: the region's texel under the frame's pixel, at source resolution. Eye 1's
            // pixels are taken up by half the frame's height, and in the grid left by as much.
            const auto nShift = static_cast<int32_t>(unEye * m_frame.Height() / 2);
            const int32_t nColumn =
                static_cast<int32_t>(x * unScale) - (m_frame.bGrid ? nShift : 0);
            const int32_t nRow = static_cast<int32_t>(y * unScale) - nShift;
            answers.push_back(
                Encode(Texel(nColumn + m_frame.nWindowX, nRow + m_frame.nWindowY), unScale));
            if (flPart > 0.5 + 1e-6)
                return;
        }
        // The whole view: its part of the eye's half of the plane, the lower half of it in the
        // column and the left half in the grid, is the layer shrunk to fit; the texture's v runs
        // down the layer, the frame's up.
        const double flSize = m_frame.unLayer;
        const double flAcross =
            flSize / (m_frame.bGrid ? flPlaneWidth / 2 : flPlaneWidth) * unScale;
        const double flDown = flSize / (m_frame.bGrid ? flHalf : flHalf / 2) * unScale;
        const double flRadius =
            std::sqrt(std::max(1.0, 0.5 * (flAcross * flAcross + flDown * flDown)));
        const double texelX = (m_frame.bGrid ? 2 * u : u) * flSize - 0.5;
        const double texelY = (1 - (m_frame.bGrid ? v : 2 * v)) * flSize - 0.5;
        for (const double centreX : Centres(texelX))
            for (const double centreY : Centres(texelY))
                answers.push_back(
                    Encode(CatmullRom(texelX, texelY, centreX, centreY, flRadius), unScale));
    }

    Colour Texel(int32_t x, int32_t y) const {
        const int32_t nLast = static_cast<int32_t>(m_frame.unLayer) - 1;
        const support::Rgba_t pixel = m_layer(static_cast<uint32_t>(std::clamp(x, 0, nLast)),
                                              static_cast<uint32_t>(std::clamp(y, 0, nLast)));
        return {pixel.r / 255.0, pixel.g / 255.0, pixel.b / 255.0, pixel.a / 255.0};
    }

    /// The nearest texel centre, or both where the point is within rounding of their border.
    static std::vector<double> Centres(double flTexel) {
        const double flNearest = std::floor(flTexel + 0.5);
        const double flBorder = std::round(flTexel + 0.5);
        if (std::abs(flTexel + 0.5 - flBorder) < 1e-4)
            return {flBorder - 1, flBorder};
        return {flNearest};
    }

    static double CatmullRomWeight(double x) {
        x = std::abs(x);
        if (x < 1)
            return (1.5 * x - 2.5) * x * x + 1;
        if (x < 2)
            return ((-0.5 * x + 2.5) * x - 4) * x + 2;
        return 0;
    }

    Colour CatmullRom(double texelX, double texelY, double centreX, double centreY,
                      double flRadius) const {
        Colour sum{};
        double flWeights = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const double tapX = centreX + dx, tapY = centreY + dy;
                const double flWeight =
                    CatmullRomWeight(std::hypot(tapX - texelX, tapY - texelY) / flRadius);
                const Colour texel = Texel(static_cast<int32_t>(tapX), static_cast<int32_t>(tapY));
                for (size_t i = 0; i < 4; ++i)
                    sum[i] += flWeight * texel[i];
                flWeights += flWeight;
            }
        for (double& flChannel : sum)
            flChannel /= flWeights;
        return sum;
    }

    static double EncodeSrgb(double flLight) {
        flLight = std::max(flLight, 0.0);
        return flLight <= 0.0031308 ? 12.92 * flLight : 1.055 * std::pow(flLight, 1 / 2.4) - 0.055;
    }

    static std::array<double, 2> Encode(const Colour& light, uint32_t unScale) {
        const double r = EncodeSrgb(light[0]), g = EncodeSrgb(light[1]), b = EncodeSrgb(light[2]);
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const auto code = [](double flValue) { return std::clamp(flValue, 0.0, 1.0) * 255; };
        if (unScale == 1)
            return {code(y), 0};
        return {code((b - y) * 0.5389092476826902 + 512.0 / 1023),
                code((r - y) * 0.63500127000254 + 512.0 / 1023)};
    }

    Frame_t m_frame;
    Layer m_layer;
};

/// The plane's byte is the formula's value rounded, within the error of single precision.
bool IsRounded(int nByte, double flValue) {
    return std::abs(nByte - flValue) <= 0.5 + 0.02;
}

bool IsOneOf(const std::vector<std::array<double, 2>>& answers, std::array<int, 2> bytes,
             size_t unChannels) {
    return std::any_of(answers.begin(), answers.end(), [&](const std::array<double, 2>& answer) {
        for (size_t i = 0; i < unChannels; ++i)
            if (!IsRounded(bytes[i], answer[i]))
                return false;
        return true;
    });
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

TEST_F(EncodeSurface, EverySampleOfBothPlanesIsTheFormulasValueRounded) {
    // Colours at the ends of the curve and of the chroma range, primaries and greys, dealt out
    // so that every filter sees a mixture; sizes whose scales and windows are not whole.
    const support::Rgba_t colours[] = {
        {0, 0, 0, 255},       {1, 1, 1, 255},       {255, 255, 255, 255}, {255, 0, 0, 255},
        {0, 255, 0, 255},     {0, 0, 255, 255},     {255, 255, 0, 128},   {0, 255, 255, 255},
        {128, 128, 128, 255}, {10, 200, 30, 0},     {250, 3, 240, 255},   {64, 32, 16, 255},
        {17, 99, 180, 255},   {200, 180, 190, 255}, {2, 0, 1, 255},
    };
    const CReferenceConversion::Frame_t frames[] = {
        {.unTile = 18, .unLayer = 37, .nWindowX = 5, .nWindowY = 3},
        {.unTile = 34, .unLayer = 53, .nWindowX = 9, .nWindowY = 11},
        {.unTile = 22, .unLayer = 131, .nWindowX = 40, .nWindowY = 17},
        {.unTile = 30, .unLayer = 31, .nWindowX = 1, .nWindowY = 0},
        {.unTile = 18, .unLayer = 53, .nWindowX = 5, .nWindowY = 3, .bGrid = true},
        {.unTile = 17, .unLayer = 61, .nWindowX = 9, .nWindowY = 7, .bGrid = true},
    };
    const auto layer = [&](uint32_t x, uint32_t y) {
        return colours[(x * 7 + y * 11 + (x * y) % 5) % std::size(colours)];
    };
    for (const CReferenceConversion::Frame_t& frame : frames) {
        SCOPED_TRACE(testing::Message() << "tile " << frame.unTile << ", layer " << frame.unLayer
                                        << (frame.bGrid ? ", grid" : ", column"));
        const uint32_t unWidth = frame.Width(), unHeight = frame.Height();
        ASSERT_TRUE(m_passes.CreateTarget(*m_pDevice, unWidth, unHeight, false));
        m_passes.CreateDrawResources(*m_pDevice);
        const TRLSwapTextureEntry_t entry = MakeLayer(frame.unLayer, layer);
        m_passes.DrawLayer(
            m_pDevice->GetImmediateContext(), 0,
            [&](uint32_t unEye) {
                TRLLayerConstants_t values = Constants(unEye, frame.unLayer);
                values.encoderWidth = static_cast<float>(unWidth);
                values.encoderHeight = static_cast<float>(unHeight);
                values.encodeWidth = values.encodeHeight = static_cast<float>(frame.unTile);
                values.foveationWindowX = static_cast<float>(frame.nWindowX);
                values.foveationWindowY = static_cast<float>(frame.nWindowY);
                values.layoutMode = frame.bGrid ? 1 : 0;
                return values;
            },
            &entry, &entry);
        const std::vector<uint8_t> bytes = support::ReadBytes(*m_passes.Target());
        const CReferenceConversion reference(frame, layer);
        for (uint32_t y = 0; y < unHeight; ++y)
            for (uint32_t x = 0; x < unWidth; ++x)
                ASSERT_TRUE(IsOneOf(reference.Sample(x, y, 1), {bytes[y * unWidth + x], 0}, 1))
                    << "Y at " << x << ", " << y << ": " << int{bytes[y * unWidth + x]} << " for "
                    << reference.Sample(x, y, 1)[0][0];
        const uint8_t* pChroma = bytes.data() + size_t{unWidth} * unHeight;
        for (uint32_t y = 0; y < unHeight / 2; ++y)
            for (uint32_t x = 0; x < unWidth / 2; ++x) {
                const std::array<int, 2> pair{pChroma[y * unWidth + 2 * x],
                                              pChroma[y * unWidth + 2 * x + 1]};
                ASSERT_TRUE(IsOneOf(reference.Sample(x, y, 2), pair, 2))
                    << "Cb, Cr at " << x << ", " << y << ": " << pair[0] << ", " << pair[1]
                    << " for " << reference.Sample(x, y, 2)[0][0] << ", "
                    << reference.Sample(x, y, 2)[0][1];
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

TEST_F(EncodeSurface, TheFoveationMarkerFramesTheInsetsOnlyWhileItsFlagIsSet) {
    const TRLSwapTextureEntry_t layer =
        MakeLayer(2 * k_unTile, [](uint32_t, uint32_t) { return support::k_black; });
    for (const uint32_t unFlags : {0u, 256u}) {
        m_passes.DrawLayer(
            m_pDevice->GetImmediateContext(), 0,
            [&](uint32_t unEye) {
                TRLLayerConstants_t values = Constants(unEye, 2 * k_unTile);
                values.subFlags = static_cast<float>(unFlags);
                return values;
            },
            &layer, &layer);
        const Planes_t planes{support::ReadBytes(*m_passes.Target())};
        // The frame's left column: each eye's inset, then its whole view.
        for (uint32_t y = 4; y < k_unFrameHeight - 4; ++y) {
            const bool bInset = y / k_unTile % 2 == 0;
            ASSERT_EQ(planes.Y(0, y), bInset && unFlags != 0 ? 255 : 0) << unFlags << ", " << y;
        }
    }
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
