/*
 * Tests how the status app's process starts its body and how it winds down. For the start, a child
 * process runs a small body under RunWithCrashHandler, and the parent reads the outcome from its
 * exit code. For the end, the test gives a live application running threads, pool tasks and a
 * pending deletion, then calls ReleaseApplicationObjects and checks that none is left.
 */
#include "statuspanel/runtime/crashguard.h"
#include "statuspanel/runtime/releaseapplicationobjects.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "support/childprocess.h"

#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace {

using namespace support;

// Checks that the argument array ends in null at nArgc, as main's does. Two arguments give 40 + 2
// = 42, a code that neither a plain success nor a failure would give.
int CountArguments(int& nArgc, char** ppArgv) {
    return ppArgv[nArgc] == nullptr ? 40 + nArgc : -1;
}

int ThrowFromBody(int&, char**) {
    throw std::runtime_error("the status app's body gave up");
}

CHILD_PROCESS(GuardedBody) {
    int nArgc = 2;
    char rchFirst[] = "statuspanel";
    char rchSecond[] = "-nomaster";
    char* rgpchArgv[] = {rchFirst, rchSecond, nullptr};
    char** ppArgv = rgpchArgv;
    // Runs in a child because the guard's answer to an exception is to end the process with code
    // 1.
    return RunWithCrashHandler(arguments.at(0) == "throw" ? ThrowFromBody : CountArguments, &nArgc,
                               &ppArgv);
}

class StatusPanelProcess : public StatusPanelSystem {};

TEST_F(StatusPanelProcess, TheCrashGuardGivesTheBodysResultAndEndsAnEscapedExceptionWithOne) {
    struct Case_t {
        const char* pchBody;
        const char* pchCrashReporting; ///< LUMETRA_DISABLE_CRASH_REPORTING
        int nExitCode;
    };
    const Case_t k_cases[] = {{"count", "0", 42}, {"count", "1", 42}, {"throw", "0", 1}};
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(std::string(test.pchBody) + " " + test.pchCrashReporting);
        // Must come before StartChild, since a process gets its environment when it starts.
        SetVariable("LUMETRA_DISABLE_CRASH_REPORTING", test.pchCrashReporting);
        CChildProcess child = StartChild("GuardedBody", {test.pchBody});
        EXPECT_EQ(child.Wait(), test.nExitCode);
    }
}

TEST_F(StatusPanelProcess, AtQuitWorkerThreadsEndAndDeferredDeletionsRun) {
    QApplication& application = Application();

    // Workers with event loops of their own, as the store client's connect worker has; one
    // named, which the log line of a thread that does not quit would show.
    QThread* rgpWorkers[] = {new QThread(&application), new QThread(&application)};
    rgpWorkers[0]->setObjectName("QuarnInitWorker");
    for (QThread* pWorker : rgpWorkers)
        pWorker->start();
    // Waits for both threads to run, so that the release has live event loops to end.
    ASSERT_TRUE(
        WaitWithEvents([&] { return std::ranges::all_of(rgpWorkers, &QThread::isRunning); }));

    std::atomic<int> nPoolTasksDone = 0;
    for (int nTask = 0; nTask < 4; ++nTask)
        QThreadPool::globalInstance()->start([&] { ++nPoolTasksDone; });

    bool bDeletedLater = false;
    auto* pLeftover = new QTimer(&application);
    QObject::connect(pLeftover, &QObject::destroyed, [&] { bDeletedLater = true; });
    // deleteLater only posts an event, and no event loop runs before the release, so the release
    // itself has to deliver it.
    pLeftover->deleteLater();

    ReleaseApplicationObjects(&application);
    for (QThread* pWorker : rgpWorkers)
        EXPECT_TRUE(pWorker->isFinished());
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_TRUE(bDeletedLater);
}

} // namespace
