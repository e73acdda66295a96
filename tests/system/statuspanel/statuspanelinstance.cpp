/*
 * Runs the status app as child processes in private folders and observes it through its log,
 * output, exit code and shared segment. One long-lived process sits in m_first, while RunToItsEnd
 * starts further ones that end before it returns. StopFirst uses m_first unchecked, so StartFirst
 * has to come before it.
 */
#include "statuspanelinstance.h"

#include "statuspanel/core/secondinstancesegment.h"

#include "support/waitfor.h"

namespace support {

namespace {
Arguments WithProgram(Arguments arguments) {
    arguments.insert(arguments.begin(), RuntimePath("bin/linux64/statuspanel"));
    return arguments;
}
} // namespace

StatusPanelInstance::StatusPanelInstance() {
    // Set before the test body runs, so a test can still clear it ahead of StartFirst.
    m_folders.SetVariable("QT_QPA_PLATFORM", "offscreen");
    m_folders.UseMeasuredGpuSpeed();
}

StatusPanelInstance::~StatusPanelInstance() {
    // Stopped before the log is counted, so that lines written while quitting count too.
    if (m_first && !m_first->HasExited())
        StopFirst();
    EXPECT_EQ(CountInLog("[Translator] No text for token"), 0u) << "a token was shown as it stands";
    if (HasFailure())
        m_folders.PrintLogs();
}

void StatusPanelInstance::StartFirst(Arguments arguments, CChildProcess::EErrors eErrors) {
    arguments.push_back("-nokillprocess");
    // The log goes on from an instance before, which said so too.
    constexpr std::string_view k_svReached = "[System] Second starts reach this instance";
    const size_t unReachedBefore = CountInLog(k_svReached);
    m_first.emplace(os::SpawnOptions_t{.arguments = WithProgram(std::move(arguments))}, eErrors);
    // With one such line left by a killed instance, this waits for the second. A failed ASSERT
    // leaves only this function; the test body goes on.
    ASSERT_TRUE(WaitFor([&] { return CountInLog(k_svReached) > unReachedBefore; }));
}

std::optional<int> StatusPanelInstance::StopFirst() {
    m_first->Signal(os::ESignal::Terminate);
    return m_first->Wait();
}

int StatusPanelInstance::RunToItsEnd(Arguments arguments, std::string* psErrors) {
    CChildProcess second({.arguments = WithProgram(std::move(arguments))},
                         CChildProcess::EErrors::ToOutput);
    std::string sOutput = second.ReadAll();
    if (psErrors)
        *psErrors = std::move(sOutput);
    // No exit code becomes -1, which differs from the 157 that tests expect.
    return second.Wait().value_or(-1);
}

std::string StatusPanelInstance::Log() const {
    return ReadFile(m_folders.LogPath("statuspanel.txt"));
}

size_t StatusPanelInstance::CountInLog(std::string_view svText) const {
    const std::string sLog = Log();
    size_t unCount = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t unAt = sLog.find(svText); unAt != std::string::npos;
         unAt = sLog.find(svText, unAt + 1))
        ++unCount;
    return unCount;
}

std::optional<uint8_t> StatusPanelInstance::SegmentFirstByte() const {
    auto memory = os::CSharedMemory::Open(CSecondInstanceSegment::k_pchName, os::EAccess::ReadOnly);
    auto mutex = os::CNamedMutex::Open(CSecondInstanceSegment::k_pchMutexName);
    // Also gives nothing when the mutex is missing or not locked within k_patience.
    if (!memory || !mutex || !os::IsLocked(mutex->Lock(k_patience)))
        return std::nullopt;
    const uint8_t unFirst = *static_cast<const uint8_t*>(memory->Data());
    mutex->Unlock();
    return unFirst;
}

} // namespace support
