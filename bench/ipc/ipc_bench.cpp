// Round trips between two processes. One child answers both the measured kind and its floor.

#include "os/socket.h"
#include "support/figure.h"
#include "support/ipc/pipeserver.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <array>
#include <linux/futex.h>
#include <sched.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace support;

namespace {

constexpr int k_nRoundTrips = 200;
constexpr int k_nRounds = 101;
constexpr uint32_t k_unTimeoutMs = 10'000;
constexpr const char* k_pchBareSocket = "BareSocket";

using Payload_t = std::array<std::byte, 100>;

void Require(bool bSucceeded) {
    if (!bSucceeded)
        throw std::runtime_error("A round trip failed");
}

/// Where the scheduler puts the two ends matters more than what they run, so each keeps to one
/// processor: the nth that it may use. Threads started later inherit it.
void KeepToProcessor(int nOrdinal) {
    cpu_set_t allowed, chosen;
    sched_getaffinity(0, sizeof(allowed), &allowed);
    CPU_ZERO(&chosen);
    nOrdinal %= CPU_COUNT(&allowed);
    for (int nProcessor = 0; nProcessor < CPU_SETSIZE; ++nProcessor) {
        if (CPU_ISSET(nProcessor, &allowed) && nOrdinal-- == 0)
            CPU_SET(nProcessor, &chosen);
    }
    sched_setaffinity(0, sizeof(chosen), &chosen);
}

void BecomePeer() {
    KeepToProcessor(1);
    Require(InitSharedResourceNamespace());
}

CChildProcess StartPeer(std::string_view sName) {
    CChildProcess peer = StartChild(sName);
    KeepToProcessor(0);
    Require(peer.WaitForLine("ready") && IsSharedResourceNamespaceAvailable());
    return peer;
}

template <class Measured, class Floor>
bench::Measurement_t CompareRoundTrips(Measured measured, Floor floor) {
    const auto Repeat = [](auto& roundTrip) {
        return [&roundTrip] {
            for (int n = 0; n < k_nRoundTrips; ++n)
                roundTrip();
        };
    };
    return bench::CompareTimes(Repeat(measured), Repeat(floor), k_nRoundTrips, k_nRounds);
}

struct EchoHandler_t : MessageHandler_t {
    bool Handle(CIPCPipe& pipe, IConnectionContext&, uint32_t unSequence, uint32_t) override {
        Payload_t payload;
        return pipe.ReadPayload(payload) &&
               pipe.SendMessage(VRMsg_DriverDebugResponse, unSequence, payload);
    }
};

CHILD_PROCESS(EchoMessages) {
    BecomePeer();
    const CPipeServer server(k_pchServerPipeName, [](CConnectionThread& connection) {
        connection.RegisterHandler(VRMsg_DriverDebugRequest, std::make_unique<EchoHandler_t>());
    });
    auto listener = os::CLocalListener::Listen(k_pchBareSocket);
    TellParent("ready");

    const auto socket = listener->Accept(k_patience);
    const int nSocket = socket->Descriptor().Get();
    Payload_t payload;
    while (recv(nSocket, &payload, sizeof(payload), 0) > 0)
        Require(send(nSocket, &payload, sizeof(payload), 0) > 0);
    return 0;
}

BENCH_FIGURE(pipe_vs_socket, 1.3) {
    const CChildProcess peer = StartPeer("EchoMessages");
    CIPCPipe pipe;
    const auto socket = os::CLocalSocket::Connect(k_pchBareSocket, k_patience);
    Require(socket && pipe.Connect(k_pchServerPipeName));

    const int nSocket = socket->Descriptor().Get();
    Payload_t payload{};
    return CompareRoundTrips(
        [&] {
            const CIPCPipeLock lock(pipe);
            IPCMessageHeader_t header;
            Require(
                pipe.SendMessage(VRMsg_DriverDebugRequest, pipe.TakeSequenceNumber(), payload) &&
                pipe.GetNextMessage(header, k_unTimeoutMs) && pipe.ReadPayload(payload));
        },
        [&] {
            Require(send(nSocket, &payload, sizeof(payload), 0) == sizeof(payload) &&
                    recv(nSocket, &payload, sizeof(payload), 0) == sizeof(payload));
        });
}

struct alignas(64) BareFutex_t {
    void Set() {
        word = 1;
        syscall(SYS_futex, &word, FUTEX_WAKE, 1);
    }
    void Wait() {
        while (word.exchange(0) == 0)
            syscall(SYS_futex, &word, FUTEX_WAIT, 0, nullptr);
    }

    std::atomic<uint32_t> word;
};

struct Signals_t {
    std::unique_ptr<IPC::IEvent> pPing = CreateNamespacedEvent("Ping");
    std::unique_ptr<IPC::IEvent> pPong = CreateNamespacedEvent("Pong");
    std::unique_ptr<IPC::ISharedMem> pWords = CreateNamespacedSharedMemory(
        "Words", 2 * sizeof(BareFutex_t), IPC::ESharedMemAccess::ReadWrite);
    BareFutex_t& barePing = static_cast<BareFutex_t*>(pWords->GetPointer())[0];
    BareFutex_t& barePong = static_cast<BareFutex_t*>(pWords->GetPointer())[1];
};

CHILD_PROCESS(EchoSignals) {
    BecomePeer();
    Signals_t signals;
    const std::jthread bare([&] {
        for (;;) {
            signals.barePing.Wait();
            signals.barePong.Set();
        }
    });
    TellParent("ready");
    while (signals.pPing->Wait(k_unWaitForever))
        signals.pPong->Set();
    return 0;
}

BENCH_FIGURE(event_vs_futex, 1.15) {
    const CChildProcess peer = StartPeer("EchoSignals");
    Signals_t signals;
    return CompareRoundTrips(
        [&] {
            signals.pPing->Set();
            signals.pPong->Wait(k_unWaitForever);
        },
        [&] {
            signals.barePing.Set();
            signals.barePong.Wait();
        });
}

} // namespace
