// The frame-timing window of the status app in the test's own process, on a desktop of its own,
// beside a running system whose server receives frame timings over UDP: from its own compositor,
// or from the test, which plays the other machine.
#include "os/process.h"
#include "os/udpsocket.h"
#include "statuspanel/diagnostics/frametiming/frametimingwindow.h"
#include "statuspanel/kit/vrtranslator.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/picture.h"
#include "support/gpu/virtualdesktop.h"
#include "tandril/frametiming.h"
#include "vrcore/strings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>

#include <qcustomplot.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace support;

constexpr uint16_t k_usPerfStatsPort = 9995;
/// Far above what the compositor of a test counts to, so that each source's frames are known.
constexpr uint32_t k_unFirstRemoteFrame = 5'000'000;

/// What the other machine's compositor sends for one frame: a record as a zlib stream of its own.
std::vector<std::byte> Datagram(uint32_t unFrameIndex) {
    vr::FrameTiming_t record{.unSize = sizeof(vr::FrameTiming_t)};
    record.unFrameIndex = unFrameIndex;
    record.unNumFramePresents = 1;
    record.flPreSubmitGpuMs = 4;
    record.flPostSubmitGpuMs = 2;
    record.flCompositorRenderGpuMs = 3;
    record.flTotalRenderGpuMs = 14;
    record.flClientFrameIntervalMs = 11.1f;
    record.flWaitGetPosesCalledMs = 0.5f;
    record.flNewPosesReadyMs = 1;
    record.flNewFrameReadyMs = 7;
    record.flCompositorRenderStartMs = 8;
    record.flCompositorRenderCpuMs = 2;
    uLongf ulSize = compressBound(sizeof(record));
    std::vector<std::byte> datagram(ulSize);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(datagram.data()), &ulSize,
                        reinterpret_cast<const Bytef*>(&record), sizeof(record), 1),
              Z_OK);
    datagram.resize(ulSize);
    return datagram;
}

/// Every frame index that a plot's first series holds.
std::vector<double> Keys(const QCustomPlot& plot) {
    std::vector<double> keys;
    for (const QCPGraphData& point : *plot.graph(0)->data())
        keys.push_back(point.key);
    return keys;
}

::testing::AssertionResult AllAtLeast(const std::vector<double>& keys, double flMinimum) {
    if (keys.empty())
        return ::testing::AssertionFailure() << "no points";
    const auto below = std::ranges::find_if(keys, [&](double k) { return k < flMinimum; });
    if (below != keys.end())
        return ::testing::AssertionFailure()
               << "point " << (below - keys.begin()) << " of " << keys.size() << " at " << *below;
    return ::testing::AssertionSuccess();
}

/// The pixel of the window's GPU plot at that many milliseconds, a little before its last frame.
Rgba_t PlotPixel(const Picture_t& picture, const CQVRFrameTimingWindow& window, double flMs) {
    const QCustomPlot& plot = *window.GetGpuPlot();
    const QPoint point =
        plot.mapTo(&window, QPoint(int(plot.xAxis->coordToPixel(window.GetLastFrameIndex() - 40.0)),
                                   int(plot.yAxis->coordToPixel(flMs))));
    if (point.x() < 0 || point.y() < 0 || uint32_t(point.x()) >= picture.unWidth ||
        uint32_t(point.y()) >= picture.unHeight)
        return {};
    return picture.At(uint32_t(point.x()), uint32_t(point.y()));
}

/// The remote record's GPU time in the plot's bands: the rest of its 14 ms above the
/// compositor's 9, above the application's 6 after submitting.
bool ShowsGpuStack(const Picture_t& picture, const CQVRFrameTimingWindow& window) {
    return PlotPixel(picture, window, 11.5).IsNear({130, 137, 110, 255}, 3) &&
           PlotPixel(picture, window, 7.5).IsNear({100, 160, 100, 255}, 3) &&
           PlotPixel(picture, window, 5).IsNear({122, 122, 193, 255}, 3);
}

class RemoteFrameTiming : public StatusPanelSystem {
protected:
    void SetUp() override { SKIP_FOR(CDesktopSession::FindMissingProgram()); }

    /// The server receives on the test's own loopback address, since the port is fixed; with
    /// bCompositorSends the system's compositor sends its frames there too.
    void Start(bool bCompositorSends) {
        m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
        m_session.emplace(*m_desktop);
        SetVariable("QT_QPA_PLATFORM", "xcb");
        SetSetting("lumetra", "recvPerfStats", m_sHost);
        if (bCompositorSends)
            SetSetting("lumetra", "sendPerfStats", m_sHost);
        StartSystem();
        Application();
        QDir::addSearchPath("translations", QString::fromStdString(
                                                RuntimePath("content/statuspanel/translations")));
        ASSERT_TRUE(
            m_translator.LoadFallbackTokens("translations:statuspanel_diagnostics_english.txt"));
        QCoreApplication::installTranslator(&m_translator);
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
        m_pWindow = std::make_unique<CQVRFrameTimingWindow>();
        m_pWindow->show();
    }

    void TearDown() override {
        m_pWindow.reset();
        QCoreApplication::removeTranslator(&m_translator);
        CQVRController::Instance()->Shutdown(true);
    }

    /// Sends the other machine's next frame.
    void SendRemoteFrame() {
        const auto address = os::UdpAddress_t::Parse(m_sHost, k_usPerfStatsPort);
        ASSERT_TRUE(address && m_socket);
        ASSERT_TRUE(m_socket->SendTo(Datagram(m_unNextRemoteFrame++), *address));
    }

    /// While the other machine goes on sending.
    template <typename Condition>
    [[nodiscard]] bool WaitWhileRemoteSends(Condition&& condition) {
        return WaitWithEvents([&] {
            SendRemoteFrame();
            return condition();
        });
    }

    const uint32_t m_unId = os::GetCurrentProcessId();
    const std::string m_sHost =
        FormatString("127.%u.%u.%u", 1 + (m_unId >> 16), m_unId >> 8 & 255, m_unId & 255);
    os::CResult<os::CUdpSocket> m_socket = os::CUdpSocket::Create();
    uint32_t m_unNextRemoteFrame = k_unFirstRemoteFrame;
    std::optional<CVirtualDesktop> m_desktop;
    std::optional<CDesktopSession> m_session;
    CQVRTranslator m_translator;
    std::unique_ptr<CQVRFrameTimingWindow> m_pWindow;
};

TEST_F(RemoteFrameTiming, PlotsTheOtherMachinesFramesWhileRemoteIsTicked) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    QCheckBox& remote = *m_pWindow->GetRemoteCheckBox();
    // This machine's frames come, and without a remote source there is no box.
    ASSERT_TRUE(WaitWithEvents(
        [&] { return m_pWindow->GetLastFrameIndex() != CQVRFrameTimingWindow::k_unNoFrame; }));
    ASSERT_TRUE(WaitWithEvents([&] { return !Keys(*m_pWindow->GetGpuPlot()).empty(); }));
    EXPECT_TRUE(remote.isHidden());
    EXPECT_EQ(remote.text(), "Remote");
    EXPECT_LT(m_pWindow->GetLastFrameIndex(), k_unFirstRemoteFrame);

    ASSERT_TRUE(WaitWhileRemoteSends([&] { return remote.isVisible(); }))
        << "the box never appeared";
    EXPECT_LT(m_pWindow->GetLastFrameIndex(), k_unFirstRemoteFrame) << "plotted before ticked";

    // Ticked, the plots start again from the other machine's frames alone.
    remote.setChecked(true);
    ASSERT_TRUE(WaitWhileRemoteSends([&] {
        const uint32_t unLast = m_pWindow->GetLastFrameIndex();
        return unLast != CQVRFrameTimingWindow::k_unNoFrame && unLast >= k_unFirstRemoteFrame + 200;
    })) << "last frame "
        << m_pWindow->GetLastFrameIndex();
    EXPECT_TRUE(AllAtLeast(Keys(*m_pWindow->GetGpuPlot()), k_unFirstRemoteFrame));
    EXPECT_TRUE(AllAtLeast(Keys(*m_pWindow->GetCpuPlot()), k_unFirstRemoteFrame));
    // The other machine's 14 ms of GPU time fill the plot's area under 14 on the y axis.
    EXPECT_EQ(m_pWindow->GetGpuPlot()->graph(1)->data()->at(0)->value, 14);
    // On the screen, the GPU plot shows the other machine's 14 ms stacked as it sent them.
    Picture_t picture;
    EXPECT_TRUE(WaitWhileRemoteSends([&] {
        picture = m_desktop->Grab(uintptr_t(m_pWindow->winId()));
        return ShowsGpuStack(picture, *m_pWindow);
    })) << "other "
        << PlotPixel(picture, *m_pWindow, 11.5) << " compositor "
        << PlotPixel(picture, *m_pWindow, 7.5);
    SavePicture(picture, "frametiming_remote");

    // Unticked, back to this machine's frames, and only those.
    remote.setChecked(false);
    ASSERT_TRUE(WaitWhileRemoteSends([&] {
        return m_pWindow->GetLastFrameIndex() < k_unFirstRemoteFrame &&
               !Keys(*m_pWindow->GetGpuPlot()).empty();
    }));
    const std::vector<double> keys = Keys(*m_pWindow->GetGpuPlot());
    EXPECT_TRUE(std::ranges::none_of(keys, [](double k) { return k >= k_unFirstRemoteFrame; }));
    EXPECT_TRUE(remote.isVisible()) << "the box stays once it has shown";
}

TEST_F(RemoteFrameTiming, ThisMachinesCompositorReachesTheRemoteBoxThroughTheServer) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    QCheckBox& remote = *m_pWindow->GetRemoteCheckBox();
    ASSERT_TRUE(WaitWithEvents([&] { return remote.isVisible(); })) << "the box never appeared";
    remote.setChecked(true);
    ASSERT_TRUE(WaitWithEvents(
        [&] { return m_pWindow->GetLastFrameIndex() != CQVRFrameTimingWindow::k_unNoFrame; }));
    // The frames go on arriving over the link as the compositor makes them.
    const uint32_t unFirst = m_pWindow->GetLastFrameIndex();
    EXPECT_TRUE(WaitWithEvents([&] { return m_pWindow->GetLastFrameIndex() > unFirst + 30; }))
        << "stuck at " << unFirst;
    SavePicture(m_desktop->Grab(uintptr_t(m_pWindow->winId())), "frametiming_remote_compositor");
}

} // namespace
