// The headset view mirroring a running compositor that shows a Vulkan application, on a desktop
// of its own: the period of its frames, and the longest that the GUI thread waits for the frame
// lock while it resizes the view.
#include "os/clock.h"
#include "statuspanel/diagnostics/headsetview/headsetviewexwidget.h"
#include "statuspanel/diagnostics/headsetview/headsetviewrenderthread.h"
#include "statuspanel/diagnostics/headsetview/headsetviewwidget.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/figure.h"
#include "support/gpu/virtualdesktop.h"
#include "support/sceneapp/sceneapp.h"
#include "vrcore/timer.h"

#include <QApplication>

#include <algorithm>
#include <stdexcept>
#include <thread>

using namespace support;

namespace {

constexpr int k_nFrames = 40;
constexpr int k_nResizes = 40;

/// Runs the events until the condition holds; throws after twenty seconds.
template <typename Condition>
void WaitWithEvents(Condition condition, const char* pchWhat) {
    const os::CDeadline deadline{std::chrono::seconds(20)};
    while (!condition()) {
        if (deadline.HasPassed())
            throw std::runtime_error(pchWhat);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

/// A desktop, a connected status app's controllers and an application's frames, and the view.
struct Mirror_t {
    explicit Mirror_t(CPrivateFolders& folders)
        : desktop(folders),
          application((folders.SetVariable("QT_QPA_PLATFORM", "xcb"), nArgc), rgpchArgv) {
        if (!CQVRController::Instance()->Start({"statuspanel"}))
            throw std::runtime_error("No connection to the system");
        app.emplace(Arguments{"api vulkan", "validation off"});
        CQVRStatusController::Instance()->StartStatusChecks();
        view.resize(480, 320);
        view.show();
        WaitWithEvents([&] { return Thread().GetPresentedFrames() > 10; }, "Nothing presented");
    }
    ~Mirror_t() { CQVRController::Instance()->Shutdown(true); }

    CQHeadsetViewRenderThread& Thread() { return *view.GetLiveView()->GetRenderThread(); }

    int nArgc = 1;
    char rchProgram[12] = "statuspanel";
    char* rgpchArgv[2] = {rchProgram, nullptr};
    CVirtualDesktop desktop;
    QApplication application;
    std::optional<CSceneApp> app;
    CQHeadsetViewWidget view{nullptr};
};

} // namespace

// From one presented frame to the next, which the loop paces with 14 ms of sleep after each. The
// floor is that sleep alone.
BENCH_FIGURE(headsetview_frame_period_ms, 2) {
    Mirror_t mirror(folders);
    const double flStart = GetSecondsSinceStart();
    const uint64_t ulFirst = mirror.Thread().GetPresentedFrames();
    WaitWithEvents([&] { return mirror.Thread().GetPresentedFrames() >= ulFirst + k_nFrames; },
                   "The frames stopped");
    const double flPeriod = (GetSecondsSinceStart() - flStart) / k_nFrames;
    const double flSleepStart = GetSecondsSinceStart();
    for (int i = 0; i < k_nFrames; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(14));
    const double flSleep = (GetSecondsSinceStart() - flSleepStart) / k_nFrames;
    return {.flMeasured = 1000 * flPeriod, .flFloor = 1000 * flSleep, .pchUnit = "ms"};
}

// The longest of the GUI thread's resizes while frames run: each waits for the frame that holds
// the lock. The floor is the longest of the same resizes while the view is paused.
BENCH_FIGURE(headsetview_longest_gui_lock_wait_ms, 20) {
    Mirror_t mirror(folders);
    const auto longestResize = [&] {
        double flLongest = 0;
        for (int i = 0; i < k_nResizes; ++i) {
            const double flStart = GetSecondsSinceStart();
            mirror.Thread().UpdateViewSize(480 + (i % 2), 320);
            flLongest = std::max(flLongest, GetSecondsSinceStart() - flStart);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return 1000 * flLongest;
    };
    const double flRunning = longestResize();
    mirror.Thread().SetPaused(true);
    const double flPaused = longestResize();
    return {.flMeasured = flRunning, .flFloor = flPaused, .pchUnit = "ms"};
}
