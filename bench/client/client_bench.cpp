#include "support/mutexfloor.h"
#include "support/system/serverconnection.h"
#include "tandril/tandril_api.h"
#include "vrcore/timer.h"

#include <thread>

using namespace vr;
using namespace std::chrono_literals;

namespace {

constexpr int k_nOperations = 50'000;
constexpr uint32_t k_unDevices = 3;

/// Publishes fresh samples of moving devices a thousand times a second.
void WritePoses(const std::stop_token& stop, support::CServerConnection& server) {
    for (auto next = std::chrono::steady_clock::now(); !stop.stop_requested(); next += 1ms) {
        std::this_thread::sleep_until(next);
        for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unDevices; ++unDevice) {
            const auto tracking = server.LockTracking();
            PoseSample_t sample = tracking->currentSamples[unDevice];
            sample.nReceivedTicks = GetTicks();
            sample.vVelocity = {{0.1, 0.2, 0.3}};
            sample.vAngularVelocity = {{0.5, 1, 0.25}};
            tracking->PublishSample(unDevice, sample);
        }
    }
}

bool QueryPoses(IVRSystem& system) {
    TrackedDevicePose_t poses[k_unDevices];
    system.GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0.02f, poses, k_unDevices);
    return poses[k_unDevices - 1].bPoseIsValid;
}

} // namespace

/// An application's query for three predicted poses, through the client library.
BENCH_FIGURE(pose_query_vs_mutex, 60) {
    const auto serverProcess =
        support::StartProgram({support::RuntimePath("bin/linux64/trackhub")});
    support::CServerConnection server;
    if (VR_Init(VRApplication_Utility) || !support::WaitFor([] { return QueryPoses(*VRSystem()); }))
        throw std::runtime_error("The simulated devices are not tracked");

    const std::jthread writer(WritePoses, std::ref(server));
    const auto Query = [&system = *VRSystem()] {
        for (int i = 0; i < k_nOperations; ++i) {
            if (!QueryPoses(system))
                throw std::runtime_error("A pose was invalid");
        }
    };
    // What the server writes of a new application a while after it connects, such as its settings
    // section, is read once more; what a read itself allocates shows in every round.
    if (!support::WaitFor([&] { return bench::RunsWithoutAllocating(Query); }))
        throw std::runtime_error("A read allocated memory");
    const auto measurement = bench::CompareReadsWithMutex(Query, k_nOperations);
    VR_ShutdownInternal();
    return measurement;
}
