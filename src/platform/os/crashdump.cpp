/*
 * Catches fatal signals, gives one installed handler its last words and then ends the process by
 * the same signal. OnCrashSignal first offers the fault to the block guard, then admits the first
 * crashing thread to the handler and parks the others. WriteCrashDump, which such a handler can
 * call, creates a new file and fills it with a description, the comment and the backtrace.
 * InstallCrashHandler has to run before that, since it loads what the backtrace needs.
 */
#include "os/crashdump.h"

#include "os/blockguard/guardedblocks.h"
#include "os/files.h"
#include "os/fixedtext.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

constexpr std::array k_crashSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t k_unSignalStackSize = 256 * 1024;
constexpr unsigned k_unLastWordsSeconds = 20;

constinit std::atomic<CrashHandler_t> g_pfnCrashHandler = nullptr;
constinit std::atomic<pid_t> g_crashedThread = 0;

// A signal is blocked on its thread while its handler runs, so after resetting the action alone a
// raise would stay pending until the handler returned; unblocking lets it act at once.
void RestoreDefaultAction(int nSignal) {
    signal(nSignal, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, nSignal);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

void OnCrashSignal(int nSignal, siginfo_t* pInfo, void* /*pContext*/) {
    // A shared block that another process cut short is no crash of ours.
    if (CGuardedBlocks::HandleFault(nSignal, pInfo))
        return;
    pid_t firstThread = 0;
    // Zero means that no thread has crashed yet. If the handler itself crashes, the exchange fails
    // and leaves this thread's own id in firstThread: neither branch runs, and the default action
    // ends the process instead of entering the handler again.
    if (g_crashedThread.compare_exchange_strong(firstThread, gettid())) {
        SetLastWordsDeadline();
        g_pfnCrashHandler.load()(nSignal, pInfo);
    } else if (firstThread != gettid()) {
        // The thread that crashed first ends the process when it has finished its dump.
        for (;;)
            pause();
    }
    RestoreDefaultAction(nSignal);
    raise(nSignal);
}

CFileDescriptor CreateDumpFile(const char* pchFolder, std::string_view svProgram) {
    mkdir(pchFolder, S_IRWXU);
    for (uint64_t ulNumber = 1;; ++ulNumber) {
        CFixedText path;
        path.Add(pchFolder).Add("/").Add(svProgram).Add("_").AddNumber(getpid());
        path.Add("_").AddNumber(ulNumber).Add(".dmp");
        CFileDescriptor file(
            open(path.Get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
        // O_EXCL makes a taken name fail with EEXIST, and only then is the next number tried, _2
        // after _1. Any other error returns the empty descriptor, which WriteCrashDump reports.
        if (file || errno != EEXIST)
            return file;
    }
}

CFixedText DescribeCrash(const CrashDump_t& dump) {
    char rchThreadName[16] = {};
    prctl(PR_GET_NAME, rchThreadName);

    CFixedText text;
    text.Add("Program: ").Add(dump.svProgram).Add(" ").Add(dump.svBuild);
    text.Add("\nProcess: ").AddNumber(getpid());
    text.Add("\nThread: ").AddNumber(gettid()).Add(" ").Add(rchThreadName);
    text.Add("\nUnix time: ").AddNumber(time(nullptr));
    if (const char* pchSignal = sigabbrev_np(dump.nSignal))
        text.Add("\nSignal: SIG").Add(pchSignal);

    // Only a signal that the kernel raised has an address.
    const auto* pInfo = static_cast<const siginfo_t*>(dump.pSignalInfo);
    if (pInfo && pInfo->si_code > 0)
        text.Add(" at 0x").AddNumber(reinterpret_cast<uintptr_t>(pInfo->si_addr), 16);
    return text;
}

} // namespace

bool InstallCrashHandler(CrashHandler_t pfnHandler) {
    // The first backtrace loads a library, which a signal handler could not.
    void* pFrame;
    backtrace(&pFrame, 1);
    // An alternate stack belongs to one thread, so this serves only the thread that installs
    // first; others need a CSignalStack of their own.
    static const CSignalStack s_installersStack;

    // Stored before the signals are redirected, so that OnCrashSignal finds it from the first
    // signal on.
    bool bReplaced = g_pfnCrashHandler.exchange(pfnHandler) != pfnHandler;
    struct sigaction action = {};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (const int nSignal : k_crashSignals) {
        struct sigaction previous;
        sigaction(nSignal, &action, &previous);
        bReplaced |= previous.sa_sigaction != OnCrashSignal;
    }
    return bReplaced;
}

void Abort() {
    RestoreDefaultAction(SIGABRT);
    abort();
}

void SetLastWordsDeadline() {
    RestoreDefaultAction(SIGALRM);
    alarm(k_unLastWordsSeconds);
}

CStatus WriteCrashDump(const char* pchFolder, const CrashDump_t& dump) {
    const CFileDescriptor file = CreateDumpFile(pchFolder, dump.svProgram);
    if (!file)
        return CError::Last();

    // The backtrace comes last: walking a damaged stack may crash again.
    const CFixedText description = DescribeCrash(dump);
    for (const std::string_view svText : std::initializer_list<std::string_view>{
             description.Get(), "\n\nComment:\n", dump.svComment, "\nBacktrace:\n"}) {
        if (const CStatus written = WriteAll(file.Get(), svText); !written)
            return written;
    }
    std::array<void*, 128> frames;
    // Writes straight to the descriptor; the variant that returns strings calls malloc, whose lock
    // the crashed thread may hold.
    backtrace_symbols_fd(frames.data(), backtrace(frames.data(), frames.size()), file.Get());
    return {};
}

CSignalStack::CSignalStack() {
    stack_t stack;
    if (sigaltstack(nullptr, &stack) != 0 || !(stack.ss_flags & SS_DISABLE))
        return;

    void* pMemory = mmap(nullptr, k_unSignalStackSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (pMemory == MAP_FAILED)
        return;
    m_pMemory = pMemory;
    stack = {.ss_sp = m_pMemory, .ss_size = k_unSignalStackSize};
    sigaltstack(&stack, nullptr);
}

CSignalStack::~CSignalStack() {
    // Only the thread that uses the stack can give it up.
    stack_t current;
    if (!m_pMemory || sigaltstack(nullptr, &current) != 0 || current.ss_sp != m_pMemory)
        return;

    // The kernel has to let go of the stack before it is unmapped, or a later signal would run on
    // missing pages.
    const stack_t none = {.ss_flags = SS_DISABLE};
    if (sigaltstack(&none, nullptr) == 0)
        munmap(m_pMemory, k_unSignalStackSize);
}

} // namespace os
