// A target shaped as the server's and the compositor's are: a thread of its own runs past the
// inputs, and an exit handler from the target's start would stop it. The thread uses an object
// first made during an input, after that handler, so exit destroys the object before the handler
// runs. The replay must end the thread through FuzzTargetEnd before the process exits; if it does
// not, the object finds its user still running as it is destroyed, and the process aborts.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<bool> g_bStopRequested = false;
std::atomic<bool> g_bThreadRunning = false;

/// What the thread keeps using until it is stopped.
struct CUsedByThread {
    std::atomic<uint64_t> unUses = 0;

    ~CUsedByThread() {
        if (g_bThreadRunning) {
            std::fputs("An object was destroyed while the thread that uses it still ran\n", stderr);
            std::abort();
        }
    }
};

std::atomic<CUsedByThread*> g_pUsed = nullptr;

class CWorker {
public:
    CWorker() {
        g_bThreadRunning = true;
        m_thread = std::thread([] {
            while (!g_bStopRequested) {
                if (CUsedByThread* pUsed = g_pUsed)
                    ++pUsed->unUses;
                std::this_thread::yield();
            }
            g_bThreadRunning = false;
        });
    }

    void Stop() {
        g_bStopRequested = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

CWorker& Worker() {
    static CWorker s_worker;
    return s_worker;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Worker();
    std::atexit([] { Worker().Stop(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) {
    static CUsedByThread s_used;
    g_pUsed = &s_used;
    return 0;
}

extern "C" void FuzzTargetEnd() {
    Worker().Stop();
}
