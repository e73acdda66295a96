// The status app's model of the running system: one status check over all 64 device slots, the
// event pump draining a burst, and the once-a-second process and USB scan.

#include "os/clock.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/figure.h"
#include "support/system/serverconnection.h"
#include "support/waitfor.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/tandril_api.h"
#include "vrcore/timer.h"

#include <QApplication>

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

using namespace vr;
using namespace support;

namespace {

constexpr int k_nBurst = 256;
constexpr int k_nRounds = 15;

/// The status app's process: the Qt application, the server and the status controller, connected
/// as the status app connects.
class CStatusApp {
public:
    CStatusApp() : m_server(StartProgram({RuntimePath("bin/linux64/trackhub")})) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_pApplication = std::make_unique<QApplication>(m_nArgc, m_rgpchArgv);
        if (!CQVRController::Instance()->Start({"statuspanel"}))
            throw std::runtime_error("The status app did not connect");
        m_pStatus = CQVRStatusController::Instance();
        m_pStatus->Init();
        if (!WaitFor([&] {
                QCoreApplication::processEvents();
                m_pStatus->OnCheckStatusNow();
                return m_pStatus->GetTrackedObjectStatusCount() >= 3;
            })) {
            throw std::runtime_error("The simulated devices did not show");
        }
    }

    ~CStatusApp() {
        m_pStatus->Shutdown();
        CQVRController::Instance()->Shutdown(true);
    }

    CQVRStatusController& Status() { return *m_pStatus; }
    CServerConnection& Connection() { return m_connection; }

private:
    CChildProcess m_server;
    CServerConnection m_connection;
    int m_nArgc = 1;
    char m_rchProgram[16] = "statuspanel";
    char* m_rgpchArgv[2] = {m_rchProgram, nullptr};
    std::unique_ptr<QApplication> m_pApplication;
    CQVRStatusController* m_pStatus = nullptr;
};

/// Fills every free device slot with a connected tracker, as a server with 64 devices would.
void FillDeviceSlots(CServerConnection& connection) {
    const auto tracking = connection.LockTracking();
    for (TrackedDeviceRecord_t& device : tracking->devices) {
        if (device.eClass != TrackedDeviceClass_Invalid)
            continue;
        device.eClass = TrackedDeviceClass_GenericTracker;
        device.bConnected = true;
    }
}

void PostBurst() {
    auto* pSystem = static_cast<ISceneMixerSystemInternal*>(
        VR_GetGenericInterface(ISceneMixerSystemInternal_Version, nullptr));
    if (!pSystem)
        throw std::runtime_error("No system interface to post with");
    // Each post writes its record into the ring, which this process reads: the whole burst is
    // there when the loop ends.
    for (int i = 0; i < k_nBurst; ++i) {
        const VREvent_t event{.eType = VREvent_PerfSectionSettingChanged, .data = {}};
        pSystem->PostGlobalEvent(event, 0);
    }
}

/// The bare minimum of the process scan: one look at each process's executable.
int CountProcessesByReadingProc() {
    int nCount = 0;
    DIR* pFolder = opendir("/proc");
    while (const dirent* pEntry = pFolder ? readdir(pFolder) : nullptr) {
        char rchPath[300];
        char rchTarget[256];
        std::snprintf(rchPath, sizeof(rchPath), "/proc/%s/exe", pEntry->d_name);
        nCount += readlink(rchPath, rchTarget, sizeof(rchTarget)) > 0;
    }
    if (pFolder)
        closedir(pFolder);
    return nCount;
}

} // namespace

/// One status check with every device slot filled, against the reads that it cannot do without:
/// the poses and each slot's class.
BENCH_FIGURE(status_check_64_devices_vs_reads, 400) {
    CStatusApp app;
    FillDeviceSlots(app.Connection());
    CQVRStatusController& status = app.Status();
    status.OnCheckStatusNow();
    const int nObjects = status.GetTrackedObjectStatusCount();
    if (nObjects != static_cast<int>(k_unMaxTrackedDeviceCount))
        throw std::runtime_error("Not every device slot has a status object");
    constexpr int k_nChecks = 20;
    bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            for (int i = 0; i < k_nChecks; ++i)
                status.OnCheckStatusNow();
        },
        [] {
            IVRSystem* pSystem = VRSystem();
            for (int i = 0; i < k_nChecks; ++i) {
                std::array<TrackedDevicePose_t, k_unMaxTrackedDeviceCount> poses;
                pSystem->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, poses.data(),
                                                         poses.size());
                for (uint32_t unDevice = 0; unDevice < poses.size(); ++unDevice)
                    bench::KeepAlive(pSystem->GetTrackedDeviceClass(unDevice));
            }
        },
        k_nChecks, 11);
    measurement.details.push_back({"status_check_status_objects_count", double(nObjects)});
    return measurement;
}

/// The 20 ms pump draining a burst of events into signals, per event, against draining the same
/// burst with bare polls.
BENCH_FIGURE(status_pump_burst_vs_polls, 2) {
    CStatusApp app;
    CQVRStatusController& status = app.Status();
    int nSignals = 0;
    QObject::connect(&status, &CQVRStatusController::SIG_VREvent_PerfSectionSettingChanged,
                     [&] { ++nSignals; });
    return bench::CompareInTurns(
        [&] {
            PostBurst();
            nSignals = 0;
            const int64_t nStart = os::GetTicks();
            QMetaObject::invokeMethod(&status, "OnPumpVREvents", Qt::DirectConnection);
            const int64_t nEnd = os::GetTicks();
            if (nSignals != k_nBurst)
                throw std::runtime_error("The pump lost events of the burst");
            return double(nEnd - nStart) / k_nBurst;
        },
        [] {
            PostBurst();
            int nEvents = 0;
            const int64_t nStart = os::GetTicks();
            // As the pump's signal, only the burst's type counts: others may come between.
            for (VREvent_t event; VRSystem()->PollNextEvent(&event, sizeof(event));)
                nEvents += event.eType == VREvent_PerfSectionSettingChanged;
            const int64_t nEnd = os::GetTicks();
            if (nEvents != k_nBurst)
                throw std::runtime_error("Bare polls lost events of the burst");
            return double(nEnd - nStart) / k_nBurst;
        },
        k_nRounds);
}

/// The once-a-second scan: the three watched programs counted from /proc and the USB devices
/// looked at for the headset's tether, against one bare pass over /proc.
BENCH_FIGURE(status_process_and_usb_scan_vs_proc_pass, 20) {
    CStatusApp app;
    CQVRStatusController& status = app.Status();
    return bench::CompareTimes(
        [&] {
            if (status.GetProcessCount("trackhub.exe", true) != 1)
                throw std::runtime_error("The server was not counted");
        },
        [] { bench::KeepAlive(CountProcessesByReadingProc()); }, 1);
}
