// Round trips between two processes. One child answers both the measured kind and its floor.

#include "support/figure.h"
#include "support/ipc/pipeserver.h"
#include "support/socketfloor.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <linux/futex.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace bench;
using namespace support;

namespace {

constexpr int k_nRoundTrips = 200;
constexpr int k_nRounds = 101;
// Bounds the wait for a reply, so a lost one fails the bench instead of hanging it.
constexpr uint32_t k_unTimeoutMs = 10'000;
constexpr const char* k_pchBareSocket = "BareSocket";

// Also used inside the timed work, so a failed trip ends the bench rather than counting as a fast
// one.
void Require(bool bSucceeded) {
    if (!bSucceeded)
        throw std::runtime_error("A round trip failed");
}

void BecomePeer() {
    KeepToProcessor(1);
    Require(InitSharedResourceNamespace());
}

// The parent's half of the handshake. The children report ready only after creating what the bench
// opens, so callers may connect as soon as this returns; they must hold on to the returned process
// while they measure.
CChildProcess StartPeer(std::string_view sName) {
    CChildProcess peer = StartChild(sName);
    KeepToProcessor(0);
    Require(peer.WaitForLine("ready") && IsSharedResourceNamespaceAvailable());
    return peer;
}

template <class Measured, class Floor>
bench::Measurement_t CompareRoundTrips(Measured measured, Floor floor) {
    // The closures refer to this function's own parameters, which outlive them because
    // CompareTimes runs before it returns.
    const auto Repeat = [](auto& roundTrip) {
        return [&roundTrip] {
            for (int n = 0; n < k_nRoundTrips; ++n)
                roundTrip();
        };
    };
    return bench::CompareTimes(Repeat(measured), Repeat(floor), k_nRoundTrips, k_nRounds);
}

struct EchoHandler_t : MessageHandler_t {
    // The reply repeats the request's sequence number and payload; if the payload cannot be read,
    // nothing is sent.
    bool Handle(CIPCPipe& pipe, IConnectionContext&, uint32_t unSequence, uint32_t) override {
        Payload_t payload;
        return pipe.ReadPayload(payload) &&
               pipe.SendMessage(VRMsg_DriverDebugResponse, unSequence, payload);
    }
};

// The pipe server and the socket listener both exist before ready is told. The main thread then
// echoes on the socket, and the server lives until that returns.
CHILD_PROCESS(EchoMessages) {
    BecomePeer();
    const CPipeServer server(k_pchServerPipeName, [](CConnectionThread& connection) {
        connection.RegisterHandler(VRMsg_DriverDebugRequest, std::make_unique<EchoHandler_t>());
    });
    auto listener = os::CLocalListener::Listen(k_pchBareSocket);
    TellParent("ready");
    EchoBareSocket(*listener->Accept(k_patience));
    return 0;
}

BENCH_FIGURE(pipe_vs_socket, 1.3) {
    const CChildProcess peer = StartPeer("EchoMessages");
    CIPCPipe pipe;
    const auto socket = os::CLocalSocket::Connect(k_pchBareSocket, k_patience);
    Require(socket && pipe.Connect(k_pchServerPipeName));

    Payload_t payload{};
    return CompareRoundTrips(
        [&] {
            // Held from the request to the end of its reply, so no other user of the lock can come
            // between them.
            const CIPCPipeLock lock(pipe);
            IPCMessageHeader_t header;
            Require(
                pipe.SendMessage(VRMsg_DriverDebugRequest, pipe.TakeSequenceNumber(), payload) &&
                pipe.GetNextMessage(header, k_unTimeoutMs) && pipe.ReadPayload(payload));
        },
        [&] { MakeBareRoundTrip(*socket); });
}

// The alignment rounds the size up to 64 bytes, so the two neighbours in shared memory do not
// share a 64-byte cache line.
struct alignas(64) BareFutex_t {
    void Set() {
        word = 1;
        // Not the private variant of the call, because the waiter is in another process.
        syscall(SYS_futex, &word, FUTEX_WAKE, 1);
    }
    void Wait() {
        // The exchange takes the signal and clears it in one step. If Set() comes between the
        // exchange and the wait, the kernel sees 1 instead of the expected 0 and returns at once,
        // and the loop takes the signal. Two sets before a wait merge into one, which is harmless
        // as each side waits for its answer.
        while (word.exchange(0) == 0)
            syscall(SYS_futex, &word, FUTEX_WAIT, 0, nullptr);
    }

    std::atomic<uint32_t> word;
};

// Parent and child each build one with the same names, and so reach the same events and words.
struct Signals_t {
    std::unique_ptr<IPC::IEvent> pPing = CreateNamespacedEvent("Ping");
    std::unique_ptr<IPC::IEvent> pPong = CreateNamespacedEvent("Pong");
    std::unique_ptr<IPC::ISharedMem> pWords = CreateNamespacedSharedMemory(
        "Words", 2 * sizeof(BareFutex_t), IPC::ESharedMemAccess::ReadWrite);
    // Depends on pWords being declared, and so initialised, first. Ping takes bytes 0 to 63 and
    // pong 64 to 127.
    BareFutex_t& barePing = static_cast<BareFutex_t*>(pWords->GetPointer())[0];
    BareFutex_t& barePong = static_cast<BareFutex_t*>(pWords->GetPointer())[1];
};

CHILD_PROCESS(EchoSignals) {
    BecomePeer();
    Signals_t signals;
    // The bare words get a thread of their own, so either kind can be answered while the other one
    // sleeps.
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
    // Made after StartPeer, which has checked that the namespace these names live in is available.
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
