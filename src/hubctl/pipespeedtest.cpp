/*
 * Measures how long a message takes to go through a named pipe and back, for payloads from 0 to
 * 100000 bytes. RunPipeSpeedTest starts an echo thread in the same process, connects to it anew
 * for each size and lets TimeRoundTrips send numbered messages one at a time. The results are kept
 * until all sizes are done, and the histograms follow the table. The test passes only if every
 * connection succeeds and no round trip has an error.
 */
#include "hubctl/speedtests.h"

#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/thread.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

namespace {

constexpr int k_nIterations = 100;

constexpr struct {
    const char* pchLabel;
    uint32_t unPayloadSize;
} k_runs[] = {{"No Data", 0},
              {"Small Data", 10},
              {"Medium Data", 100},
              {"Large Data", 1000},
              {"Huge Data", 100000}};

// Both ends use this rule: the server to make the type of its answer, the client to check it.
VRMsgType AnswerTo(VRMsgType eType) {
    return static_cast<VRMsgType>(eType + 1);
}

/// Answers each message with the next type and the same payload.
class CServerTestThread : public CThread {
public:
    explicit CServerTestThread(std::string sPipeName) : m_sPipeName(std::move(sPipeName)) {}

    // The thread uses the members below, so it has to be finished before they are destroyed. It
    // sees the flag once its current wait, given k_unPollMs as its limit, is over.
    ~CServerTestThread() override {
        m_bStop = true;
        Join();
    }

private:
    static constexpr uint32_t k_unPollMs = 100;

    bool Init() override {
        if (!m_listener.Create(m_sPipeName))
            printf("Unable to open pipe %s\n", m_sPipeName.c_str());
        return m_listener.IsConnected();
    }

    int Run() override {
        while (!m_bStop) {
            // Clients are served one at a time. A wait that ends without a client leaves this
            // null, so the inner loop is skipped and m_bStop is looked at again; a false return
            // means that the listening pipe itself is lost.
            std::unique_ptr<CIPCPipe> pClient;
            if (!m_listener.WaitForConnection(k_unPollMs, pClient)) {
                printf("Lost listen pipe %s\n", m_sPipeName.c_str());
                return 124;
            }
            while (pClient && !m_bStop && Echo(*pClient)) {
            }
        }
        return 0;
    }

    bool Echo(CIPCPipe& client) {
        IPCMessageHeader_t header;
        if (!client.GetNextMessage(header, k_unPollMs))
            return false;
        // There is nothing to answer here, but true keeps the client connected for the next try.
        if (header.eType == VRMsg_None)
            return true;
        // ReadPayload fills the buffer at the size set here. The vector is a member so that its
        // capacity is reused from one message to the next.
        m_payload.resize(header.unLength);
        if (!client.ReadPayload(m_payload)) {
            printf("Unable to get %u byte payload\n", header.unLength);
            return false;
        }
        return client.SendMessage(AnswerTo(header.eType), header.unSequence, m_payload);
    }

    const std::string m_sPipeName;
    CIPCPipe m_listener;
    std::vector<std::byte> m_payload;
    std::atomic<bool> m_bStop = false;
};

struct Timings_t {
    std::vector<double> milliseconds;
    int nErrors = 0;

    // The minimum of an empty range is undefined, and the list is empty when the connection or the
    // first round trip failed.
    double Best() const { return milliseconds.empty() ? 0 : std::ranges::min(milliseconds); }
    double Worst() const { return milliseconds.empty() ? 0 : std::ranges::max(milliseconds); }
};

Timings_t TimeRoundTrips(CIPCPipe& pipe, uint32_t unPayloadSize) {
    // The default seed makes payloads and message types the same in each run of the test.
    std::minstd_rand random;
    std::vector<std::byte> sent(unPayloadSize), received(unPayloadSize);
    std::ranges::generate(sent, [&] { return static_cast<std::byte>(random()); });

    Timings_t timings;
    for (uint32_t unSequence = 1; unSequence <= k_nIterations; ++unSequence) {
        const auto eType = static_cast<VRMsgType>(random() % 1000000 + 1);
        const int64_t nStart = GetTicks();
        IPCMessageHeader_t answer;
        // The order counts: the length is compared before the payload is read, because received
        // has exactly the expected size. After a failure here the two ends may no longer agree on
        // where a message starts, so the run stops.
        if (!pipe.SendMessage(eType, unSequence, sent) || !pipe.GetNextMessage(answer, 1000) ||
            answer.eType != AnswerTo(eType) || answer.unSequence != unSequence ||
            answer.unLength != unPayloadSize || !pipe.ReadPayload(received)) {
            ++timings.nErrors;
            break;
        }
        const int64_t nEnd = GetTicks();
        timings.milliseconds.push_back(TicksToSeconds(nEnd - nStart) * 1000);
        // A damaged payload counts as an error, but its time is kept and the run goes on, since
        // the message was read in full.
        timings.nErrors += received != sent;

        // Spinning keeps this thread's own wake-up out of the next measurement.
        while (GetTicks() < nEnd + GetTicksPerSecond() / 100) {
        }
    }
    return timings;
}

void PrintHistogram(const Timings_t& timings, uint32_t unPayloadSize) {
    constexpr int k_nBuckets = 10;
    const double flBest = timings.Best(), flWidth = (timings.Worst() - flBest) / k_nBuckets;
    int counts[k_nBuckets] = {};
    for (const double flTime : timings.milliseconds) {
        const double flBucket = (flTime - flBest) / flWidth;
        // With times from 1 to 2 ms a bucket is 0.1 ms wide, and 1.25 falls into bucket 2. The
        // worst time gives 10 and is put into the last bucket. If all times are equal, 0 / 0 is
        // not a number, the comparison is false, and they land there too.
        ++counts[flBucket < k_nBuckets ? static_cast<int>(flBucket) : k_nBuckets - 1];
    }

    printf("Histogram for");
    for (int nBucket = 0; nBucket < k_nBuckets; ++nBucket)
        printf("  %7.3f", flBest + nBucket * flWidth);
    printf("\n%7d bytes", unPayloadSize);
    for (const int nCount : counts)
        printf("  %7d", nCount);
    printf("\n\n");
}

} // namespace

bool RunPipeSpeedTest() {
    InitSharedResourceNamespaceForWatchdog();
    const std::string sPipeName = "testpipe" + std::to_string(GetTicks());
    CServerTestThread server(sPipeName);
    server.Start();

    constexpr const char* k_pchHeadFormat = "%-11s%10s%10s%15s%15s%15s%15s\n";
    printf(k_pchHeadFormat, sPipeName.c_str(), "Payload", "Iter", "Worst (ms)", "Best (ms)",
           "Average (ms)", "Errors");
    printf(k_pchHeadFormat, "", "--------", "--------", "------------", "------------",
           "------------", "------------");

    std::vector<Timings_t> results;
    bool bPassed = true;
    for (const auto& run : k_runs) {
        // Added before connecting, so that results and k_runs keep the same indices even when a
        // connection fails. The reference is not used after the next emplace_back, which may move
        // the elements.
        Timings_t& timings = results.emplace_back();
        if (CIPCPipe pipe; pipe.Connect(sPipeName)) {
            timings = TimeRoundTrips(pipe, run.unPayloadSize);
            const double flSum =
                std::reduce(timings.milliseconds.begin(), timings.milliseconds.end());
            printf("%-11s%10d%10d%15lf%15lf%15lf%15d\n", run.pchLabel, run.unPayloadSize,
                   k_nIterations, timings.Worst(), timings.Best(), flSum / k_nIterations,
                   timings.nErrors);
            bPassed &= timings.nErrors == 0;
        } else {
            printf("%s: Unable to connect to pipe\n", run.pchLabel);
            bPassed = false;
        }
    }
    printf("\n\n");
    for (size_t i = 0; i < results.size(); ++i)
        PrintHistogram(results[i], k_runs[i].unPayloadSize);
    return bPassed;
}
