// The GUI thread's lateness while the channel configuration window scans for ten seconds: every
// radio call is on the worker thread, so a timer of the GUI thread keeps its time to well within
// a frame. The same timer's lateness in an idle event loop is given beside it.

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/windows/basestationconfigurationwindow.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/basestations/stationsimulator.h"
#include "support/figure.h"
#include "support/qtdialogs/qtdialogs.h"
#include "support/waitfor.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <stdexcept>
#include <vector>

using namespace support;

namespace {

// Both the timer's interval and the amount taken off each measured gap, so a tick that comes on
// time counts as 0.
constexpr int k_nTickMs = 10;

/// How late each tick of a 10 ms timer of the GUI thread came, in milliseconds, while the
/// condition holds.
std::vector<double> MeasureTickLateness(const std::function<bool()>& keepGoing) {
    std::vector<double> lateness;
    QElapsedTimer clock;
    clock.start();
    qint64 nLast = clock.nsecsElapsed();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 nNow = clock.nsecsElapsed();
        // Each gap is measured from the tick before, not from a fixed schedule: gaps of 10, 13.5
        // and 6.5 ms give 0, 3.5 and 0. The clamp keeps an early tick after a late one from
        // counting as negative lateness.
        lateness.push_back(std::max(0.0, (nNow - nLast) / 1e6 - k_nTickMs));
        nLast = nNow;
    });
    timer.start(k_nTickMs);
    // Bounds the wait if the condition never turns false; the ticks gathered by then are still
    // returned.
    const os::CDeadline deadline(std::chrono::seconds(30));
    // The condition is asked between rounds of events, so an exception it throws leaves through
    // this function and not through a Qt event handler.
    while (keepGoing() && !deadline.HasPassed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return lateness;
}

} // namespace

BENCH_FIGURE(basestations_scan_gui_lateness_p99_ms, 16) {
    Json::Value settings;
    settings["driver_farspire"]["BaseStationRadioOverride"] = "external";
    settings["driver_farspire"]["enableBluetooth"] = true;
    Json_WriteFile(folders.ConfigPath("overwrite.vrsettings"), settings);
    CStationSimulator simulator({k_nearStation, k_farStation}, folders.ConfigPath(),
                                folders.TempPath("stations"));
    const CChildProcess server = StartProgram({RuntimePath("bin/linux64/trackhub")});

    // The QApplication constructor picks its platform plugin from this variable, so it has to be
    // set first; offscreen needs no display.
    folders.SetVariable("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to the count and needs the array for as long as it lives, so
    // both are declared before it.
    int nArgc = 1;
    char achName[] = "statuspanel";
    char* apchArgv[] = {achName, nullptr};
    QApplication application(nArgc, apchArgv);
    RegisterBaseStationMetaTypes();
    if (!CQVRController::Instance()->Start({"statuspanel"}))
        throw std::runtime_error("The status app did not reach the system");
    CQVRStatusController::Instance()->Init();
    CQBaseStationController* pController = CQBaseStationController::Instance();
    pController->Init();
    pController->SetActive(true);
    // No event loop is running yet, so each try handles the pending events itself; a status change
    // queued to this thread could not arrive otherwise.
    if (!WaitFor([&] {
            QCoreApplication::processEvents();
            return pController->GetStatus() == BluetoothControllerStatus_Connected;
        }))
        throw std::runtime_error("The radio did not come up");

    // Two seconds of a 10 ms timer give about 200 ticks, with the radio connected but no window
    // open.
    const double flIdleEnd = GetSecondsSinceStart() + 2;
    const std::vector<double> idle =
        MeasureTickLateness([&] { return GetSecondsSinceStart() < flIdleEnd; });

    // The window is modal and deletes itself when it closes.
    const QPointer pWindow = new CQBaseStationConfigurationWindow(nullptr);
    bench::MarkMeasuredWindow(*pWindow);
    pWindow->ShowAndActivate();
    // Latches the first sight of the scanning state. Until then the condition stays true, so the
    // measurement does not end before the scan begins; afterwards the first other state ends it.
    bool bScanStarted = false;
    const double flScanStart = GetSecondsSinceStart();
    const std::vector<double> scanning = MeasureTickLateness([&] {
        if (!pWindow)
            throw std::runtime_error("The channel window closed during its scan");
        const bool bScanning =
            pWindow->GetState() == CQBaseStationConfigurationWindow::ConfigureState_Scanning;
        bScanStarted |= bScanning;
        return !bScanStarted || bScanning;
    });
    // Counted from just after the window is shown, so the wait until the scan began is in it.
    const double flScanSeconds = GetSecondsSinceStart() - flScanStart;
    if (pWindow)
        pWindow->close();
    pController->Shutdown(true);
    CQVRStatusController::Instance()->Shutdown();
    CQVRController::Instance()->Shutdown(true);
    if (scanning.empty())
        throw std::runtime_error("The scan did not run");
    return {
        .flMeasured = bench::Percentile(scanning, 0.99),
        .pchUnit = "ms",
        .details = {{"basestations_scan_seconds", flScanSeconds},
                    {"basestations_idle_gui_lateness_p99_ms", bench::Percentile(idle, 0.99)},
                    {"basestations_scan_gui_lateness_max_ms", bench::Percentile(scanning, 1.0)}}};
}
