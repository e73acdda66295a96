#include "statuspanel/overlay/headsetwarning.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "support/figure.h"
#include "support/gpu/virtualdesktop.h"
#include "support/processes.h"
#include "support/sceneapp/sceneapp.h"
#include "tandril/tandril_api.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int k_nUpdates = 20;
constexpr auto k_refreshInterval =
    std::chrono::milliseconds(CQStatusPanelHeadsetWarning::k_nRefreshIntervalMs);
constexpr auto k_frameWindow = std::chrono::seconds(2);
constexpr int k_nFrameRounds = 7;

/// What the bare machine needs to paint a picture of that size into an OpenGL texture and have it
/// finished: a framebuffer cleared and filled by a painter.
class CBarePaint {
public:
    CBarePaint(QOpenGLContext& context, QSize size)
        : m_context(context), m_framebuffer((MakeCurrent(), size)) {}

    void Paint() {
        MakeCurrent();
        m_framebuffer.bind();
        m_context.functions()->glClearColor(0, 0, 0, 0);
        m_context.functions()->glClear(GL_COLOR_BUFFER_BIT);
        {
            QOpenGLPaintDevice device(m_framebuffer.size());
            QPainter painter(&device);
            painter.fillRect(QRect(QPoint(0, 0), m_framebuffer.size() / 2), Qt::darkGreen);
        }
        m_framebuffer.release();
        m_context.functions()->glFinish();
    }

private:
    void MakeCurrent() {
        if (!m_surface.isValid())
            m_surface.create();
        if (!m_context.makeCurrent(&m_surface))
            throw std::runtime_error("The shared OpenGL context cannot be made current");
    }

    QOpenGLContext& m_context;
    QOffscreenSurface m_surface;
    QOpenGLFramebufferObject m_framebuffer;
};

/// The status app on a running system of the bench's own, with a desktop for its OpenGL context,
/// and an application whose new frames the compositor composes at each vsync: a still panel it
/// would present as it stood, at no cost to measure the warning against.
class CStatusPanelOnSystem {
public:
    explicit CStatusPanelOnSystem(support::CPrivateFolders& folders)
        : m_desktop(folders), m_application((Prepare(folders), m_nArgc), m_rgpchArgv) {
        CQVRController* pController = CQVRController::Instance();
        if (!pController->Start({"statuspanel", "-nomaster"}) || !pController->GetOpenGLContext())
            throw std::runtime_error("The system did not start");
        m_app.emplace(support::Arguments{"api vulkan", "validation off"});
        if (!m_app->WaitForFrames(10))
            throw std::runtime_error("The application's frames did not come");
    }
    ~CStatusPanelOnSystem() { CQVRController::Instance()->Shutdown(true); }

private:
    static void Prepare(support::CPrivateFolders& folders) {
        folders.SetVariable("QT_QPA_PLATFORM", "xcb");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }

    const support::CVirtualDesktop m_desktop;
    int m_nArgc = 1;
    char m_rchProgram[12] = "statuspanel";
    char* m_rgpchArgv[2] = {m_rchProgram, nullptr};
    QApplication m_application;
    std::optional<support::CSceneApp> m_app;
};

/// The compositor's newest frame records, oldest first: more than one second of frames.
std::vector<vr::FrameTiming_t> ReadFrameRecords() {
    std::array<vr::FrameTiming_t, 128> records{};
    records[0].unSize = sizeof(vr::FrameTiming_t);
    vr::ISceneMixer* pSceneMixer = vr::SceneMixer();
    const uint32_t unCount =
        pSceneMixer ? pSceneMixer->CopyFrameTimingRecords(records.data(), records.size()) : 0;
    return {records.begin(), records.begin() + std::min<size_t>(unCount, records.size())};
}

/// What the compositor's frames of one window cost.
struct CompositorFrames_t {
    /// The average of the frame times that the warning shows.
    double flFrameMs;
    /// The compositor's processor time, all of its threads (the software GPU's too), over the
    /// window, for each frame that it presented meanwhile. A crowded machine stretches the frame
    /// times that the warning shows, much less this.
    double flProcessorMsPerFrame;
};

/// The frames of one window; the warning, when given, is refreshed meanwhile as the status app
/// does.
CompositorFrames_t MeasureCompositorFrames(uint32_t unCompositorId,
                                           CQStatusPanelHeadsetWarning* pWarning) {
    const std::vector<vr::FrameTiming_t> before = ReadFrameRecords();
    const uint32_t unFirstFrame = before.empty() ? 0 : before.back().unFrameIndex + 1;
    const double flProcessorSecondsBefore = bench::GetProcessorSeconds(unCompositorId);
    const auto end = std::chrono::steady_clock::now() + k_frameWindow;
    auto nextRefresh = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        if (pWarning && std::chrono::steady_clock::now() >= nextRefresh) {
            pWarning->Update();
            nextRefresh += k_refreshInterval;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double flProcessorSeconds =
        bench::GetProcessorSeconds(unCompositorId) - flProcessorSecondsBefore;
    const std::vector<vr::FrameTiming_t> after = ReadFrameRecords();
    double flSumMs = 0;
    int nFrames = 0;
    for (const vr::FrameTiming_t& record : after) {
        if (record.unFrameIndex >= unFirstFrame) {
            flSumMs += record.flTotalRenderGpuMs;
            ++nFrames;
        }
    }
    if (nFrames == 0)
        throw std::runtime_error("The compositor presented no frame");
    // A fast compositor presents more frames in the window than the records hold.
    const uint32_t unPresented = after.back().unFrameIndex + 1 - unFirstFrame;
    return {flSumMs / nFrames, 1000 * flProcessorSeconds / unPresented};
}

} // namespace

// The compositor's frame time, as the headset warning shows it, while the warning is in view and
// refreshed as the status app refreshes it; the floor is the same system with the warning off,
// both with an application's frames.
BENCH_FIGURE(compositor_frame_ms_with_headset_warning, 3) {
    const CStatusPanelOnSystem system(folders);
    auto pWarning = std::make_unique<CQStatusPanelHeadsetWarning>();
    const auto show = [&](bool bShown) {
        vr::VRSettings()->SetBool("perfcheck", "perfGraphInHMD", bShown);
        pWarning->Update();
    };
    const uint32_t unCompositorId = bench::FindProgram("scenemixer");
    std::vector<double> processorWithWarning, processorWithoutWarning;
    bench::Measurement_t measurement = bench::CompareInTurns(
        [&] {
            show(true);
            const CompositorFrames_t frames =
                MeasureCompositorFrames(unCompositorId, pWarning.get());
            processorWithWarning.push_back(frames.flProcessorMsPerFrame);
            return frames.flFrameMs;
        },
        [&] {
            show(false);
            const CompositorFrames_t frames = MeasureCompositorFrames(unCompositorId, nullptr);
            processorWithoutWarning.push_back(frames.flProcessorMsPerFrame);
            return frames.flFrameMs;
        },
        k_nFrameRounds);
    measurement.pchUnit = "ms";
    measurement.details = {{"compositor_frame_with_warning_ms", measurement.flMeasured},
                           {"compositor_frame_without_warning_ms", measurement.flFloor},
                           {"compositor_processor_per_frame_with_warning_ms",
                            bench::Percentile(processorWithWarning, 0.5)},
                           {"compositor_processor_per_frame_without_warning_ms",
                            bench::Percentile(processorWithoutWarning, 0.5)}};
    pWarning.reset();
    return measurement;
}

// One refresh of the headset warning, as the status app's 110 ms timer makes it: the graph and
// the summary, and the overlay's picture drawn and handed to the compositor.
BENCH_FIGURE(statuspanel_perf_graph_overlay_update, 10) {
    const support::CVirtualDesktop desktop(folders);
    folders.SetVariable("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int nArgc = 1;
    char rchProgram[] = "statuspanel";
    char* rgpchArgv[] = {rchProgram, nullptr};
    QApplication application(nArgc, rgpchArgv);

    CQVRController* pController = CQVRController::Instance();
    if (!pController->Start({"statuspanel", "-nomaster"}) || !pController->GetOpenGLContext())
        throw std::runtime_error("The system did not start");
    vr::VRSettings()->SetBool("perfcheck", "perfGraphInHMD", true);
    auto pWarning = std::make_unique<CQStatusPanelHeadsetWarning>();
    if (!pWarning->Update())
        throw std::runtime_error("The headset warning did not come on");
    CBarePaint bare(*pController->GetOpenGLContext(), pWarning->size());

    const bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            for (int i = 0; i < k_nUpdates; ++i) {
                pWarning->Update();
                QCoreApplication::processEvents();
            }
        },
        [&] {
            for (int i = 0; i < k_nUpdates; ++i)
                bare.Paint();
        },
        k_nUpdates);
    pWarning.reset();
    pController->Shutdown(true);
    return measurement;
}
