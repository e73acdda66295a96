// The streamed headset's clock runs ahead of the PC's, or behind it, by any amount: the debug
// window's quickest network-and-decode time still shows what the relay between them held the
// frames for, since the headset's acknowledgement times come over to the PC's clock.

#include "debugwindowdesktop.h"

#include "support/gpu/picture.h"
#include "support/sceneapp/sceneapp.h"
#include "support/tethra/tethrasystem.h"

#include "tandril/tandril_api.h"
#include "tethra/driver_tethra/session/trldebugcanvas.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

using namespace support;

namespace {

constexpr Rgba_t k_background{0x2c, 0x2f, 0x36, 255};
constexpr int k_nDelayMilliseconds = 20;
/// Where the window writes "%3.1fms Opt Net+Dec": 394 pixels from its right edge, under the
/// sound's waveforms, in the stroke font at one and a half times its size.
constexpr int32_t k_nFigureFromRight = 394;
constexpr int32_t k_nFigureY = 448;
constexpr float k_flFigureScale = 1.5f;

struct Offset_t {
    const char* pchName;
    int64_t nMicroseconds; ///< The headset's clock ahead of the PC's.
};

class ClockOffset : public WithDebugWindow<TethraSystem>,
                    public testing::WithParamInterface<Offset_t> {
protected:
    ClockOffset() { UseGpuOf("10de"); }
    ~ClockOffset() override {
        m_app.reset();
        vr::VR_ShutdownInternal();
    }

    /// The headset behind a relay that holds every datagram both ways for the same time, its
    /// clock offset as the case says, and an application whose frames stream to it.
    void StartStreaming() {
        StartTethra();
        m_proxy.emplace(StartProxy());
        ASSERT_NE(m_proxy->Port(), 0);
        for (const char* pchDirection : {"up", "down"}) {
            const std::string sCommand = std::string("set ") + pchDirection + " delay " +
                                         std::to_string(k_nDelayMilliseconds);
            ASSERT_EQ(m_proxy->Run(sCommand), "ok");
        }
        // The headset's 32-bit clock: an offset behind is one that far short of its wrap.
        const auto unOffset = static_cast<uint32_t>(GetParam().nMicroseconds);
        m_headset.emplace(StartHeadset({"--clock-offset", std::to_string(unOffset)}, &*m_proxy));
        ASSERT_TRUE(m_headset->Ready());
        for (const char* pchCommand : {"statics", "rate 30"})
            ASSERT_EQ(m_headset->Run(pchCommand), "ok") << pchCommand;
        ASSERT_TRUE(WaitFor(
            [] { return vr::VR_Init(vr::VRApplication_Background) == vr::VRInitError_None; }));
        vr::VR_ShutdownInternal();
        m_app.emplace(Arguments{"api gpu", "validation off", "size 256 256"});
    }

    /// What the relay held the frames for on their way to the headset, in milliseconds.
    double RelayDelayMilliseconds() {
        return JsonMember(m_proxy->Counters()["down"], "meandelayus").asDouble() / 1000;
    }

    /// The window's picture once it is shown at its full size.
    std::optional<Picture_t> GrabWindow() {
        const uintptr_t unWindow = Desktop().FindWindow(k_pchDebugWindowTitle);
        if (!unWindow || !Desktop().IsFrameShown(unWindow))
            return std::nullopt;
        Picture_t picture = Desktop().Grab(unWindow);
        if (picture.unWidth < k_nFigureFromRight || picture.unHeight <= k_nFigureY + 20)
            return std::nullopt;
        return picture;
    }

    /// The figure that the window shows, read as a person reads it: the text that the window's
    /// own font draws into exactly those pixels. None when no figure up to 999.9 ms fits.
    static std::optional<double> ReadNetworkAndDecode(const Picture_t& picture) {
        const auto nX = static_cast<int32_t>(picture.unWidth) - k_nFigureFromRight;
        TRLDebugCanvas canvas("figure", nX + 400, k_nFigureY + 20);
        // The longest figure's box, with room for a glyph's strokes past its advance.
        const std::array<int32_t, 2> size =
            canvas.MeasureText("999.9ms Opt Net+Dec", k_flFigureScale);
        const int32_t nRight = nX + size[0] + 4;
        const int32_t nBottom = k_nFigureY + size[1];
        // The window's text is its colour laid over the background, translucent.
        const auto IsLit = [](const Rgba_t& pixel) { return pixel != k_background; };
        for (int nTenths = 0; nTenths < 10000; ++nTenths) {
            char rchText[32];
            std::snprintf(rchText, sizeof(rchText), "%3.1fms Opt Net+Dec", nTenths / 10.0);
            canvas.SetBackground(0);
            canvas.Clear();
            canvas.SetColor(0xffffffff);
            canvas.Text(nX, k_nFigureY, rchText, k_flFigureScale);
            bool bSame = true;
            for (int32_t y = k_nFigureY; bSame && y < nBottom; ++y) {
                for (int32_t x = nX; bSame && x < nRight; ++x) {
                    bSame = (canvas.PixelAt(x, y) != 0) ==
                            IsLit(picture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
                }
            }
            if (bSame)
                return nTenths / 10.0;
        }
        return std::nullopt;
    }

private:
    std::optional<CProxyProgram> m_proxy;
    std::optional<CHeadsetProgram> m_headset;
    std::optional<CSceneApp> m_app;
};

} // namespace

TEST_P(ClockOffset, TheDebugWindowsNetworkAndDecodeTimeIsTheRelaysDelay) {
    StartStreaming();
    ASSERT_FALSE(HasFatalFailure());
    std::optional<Picture_t> picture;
    std::optional<double> flShown;
    double flRelay = 0;
    const bool bClose = WaitFor([&] {
        picture = GrabWindow();
        flShown = picture ? ReadNetworkAndDecode(*picture) : std::nullopt;
        flRelay = RelayDelayMilliseconds();
        return flShown && flRelay >= k_nDelayMilliseconds && std::abs(*flShown - flRelay) <= 5;
    });
    if (picture)
        SavePicture(*picture, std::string("tethra_clock_offset_") + GetParam().pchName);
    EXPECT_TRUE(bClose) << "the window shows "
                        << (flShown ? std::to_string(*flShown) + " ms" : "no figure that reads")
                        << "; the relay held the frames for " << flRelay << " ms";
}

INSTANTIATE_TEST_SUITE_P(Offsets, ClockOffset,
                         testing::Values(Offset_t{"behind", -20'000'000}, Offset_t{"none", 0},
                                         Offset_t{"ahead", 20'000'000}),
                         [](const testing::TestParamInfo<Offset_t>& info) {
                             return std::string(info.param.pchName);
                         });
