#include "tethra/driver_tethra/session/trldebugpanel.h"

#include "tethra/devices/fakes/fakedevicesession.h"
#include "tethra/driver_tethra/session/itrldebugpanelhost.h"
#include "tethra/driver_tethra/session/itrlvideoencoder.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trlframelog.h"
#include "tethra/driver_tethra/session/trlstatstable.h"

#include "support/gpu/virtualdesktop.h"
#include "support/logcapture.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"
#include "vrcore/files.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <sstream>

namespace {

using namespace support;

/// The session server as the panel reaches it: what it was asked to do is kept.
class CPanelHost final : public ITRLDebugPanelHost, public ITRLVideoEncoder {
public:
    vr::IVRSettings* DebugSettings() override { return &settings; }
    void ForwardToEncoder(int32_t nLevel, int32_t, int32_t) override {
        const std::scoped_lock lock(mutex);
        resets.push_back(nLevel);
    }
    void SetLinkForcedNotice(uint32_t unCode) override { unNotice = unCode; }
    std::optional<std::string> LinkPeerText() override { return "192.168.1.20:9944"; }
    uint32_t RemoteProtocolVersion() override { return 9; }
    void WithHeadsetEncoder(const std::function<void(ITRLVideoEncoder&)>& use) override {
        use(*this);
    }

    void ResetVideoStream(int32_t, int32_t, int32_t) override {}
    void ReloadSettings() override {}
    void DumpNextFrames(int32_t nFrames) override { nFramesToDump = nFrames; }

    std::vector<int32_t> Resets() {
        const std::scoped_lock lock(mutex);
        return resets;
    }

    fakes::CSettings settings;
    std::mutex mutex;
    std::vector<int32_t> resets;
    std::atomic<uint32_t> unNotice = 0;
    std::atomic<int32_t> nFramesToDump = 0;
};

/// A panel on a desktop of the test's own, over a session whose traffic log has a few seconds of
/// frames.
class DebugPanel : public testing::Test, public CPrivateFolders {
protected:
    void SetUp() override {
        desktop.emplace(*this, 1024u, 768u);
        host.settings.Set("driver_tethra", "showAdvancedGraphs", true);
        for (int nFrame = 0; nFrame < 300; ++nFrame) {
            frameLog.AddBytes(TRLTraffic_Wire, 120000 + 400 * (nFrame % 50));
            frameLog.AddBytes(TRLTraffic_Encode, 90000 + 400 * (nFrame % 50));
            frameLog.AddBytes(TRLTraffic_FEC, 20000);
            frameLog.AddBytes(TRLTraffic_Sound, 3000);
            frameLog.Advance({});
        }
        stats.SetValue("dEstLinkBW", 180);
        stats.SetValue("dTargetBW", 150.5);
        stats.SetValue("sFramePhase", 0.25);
        panel = std::make_unique<TRLDebugPanel>(TRLDebugPanelSources_t{host, stats, frameLog});
    }

    /// The panel's window once it shows what it draws, and what it shows; zero after the deadline.
    uintptr_t WaitForWindow(Picture_t* pPicture = nullptr) {
        uintptr_t unWindow = 0;
        std::string sState;
        const bool bShown = WaitFor([&] {
            panel->RequestDebugRedraw();
            panel->Wake();
            unWindow = desktop->FindWindow(TRLDebugPanel::k_pchTitle);
            if (!unWindow) {
                sState = unWindow ? "not shown" : "no window";
                return false;
            }
            const Picture_t picture = desktop->Grab(unWindow);
            std::ostringstream state;
            state << picture.unWidth << " x " << picture.unHeight << ", "
                  << (picture.pixels.empty() ? Rgba_t{} : picture.At(5, 5));
            sState = state.str();
            if (picture.unWidth != 682 || picture.unHeight != 682 ||
                picture.pixels.size() != size_t{682} * 682 ||
                picture.At(5, 5) != Rgba_t{0x2c, 0x2f, 0x36, 255})
                return false;
            if (pPicture)
                *pPicture = picture;
            return true;
        });
        EXPECT_TRUE(bShown) << sState << "\n" << log.Text();
        return bShown ? unWindow : 0;
    }

    std::optional<CVirtualDesktop> desktop;
    CLogCapture log;
    CPanelHost host;
    TRLStatsTable stats;
    TRLFrameLog frameLog{stats};
    std::unique_ptr<TRLDebugPanel> panel;
};

TEST_F(DebugPanel, ShowsItsGraphsInItsWindow) {
    Picture_t picture;
    ASSERT_NE(WaitForWindow(&picture), 0u);
    EXPECT_TRUE(SavePicture(picture, "tethra_debug_panel"));
    // The newest frame's column at the left: its encoded bytes stacked up from the base line.
    EXPECT_NE(picture.At(0, 480), picture.At(5, 5));
    // A button's frame and face.
    EXPECT_EQ(picture.At(51, 60), (Rgba_t{0, 0, 0, 255}));
    EXPECT_EQ(picture.At(50, 60), (Rgba_t{0xff, 0xff, 0xff, 255}));
}

} // namespace
