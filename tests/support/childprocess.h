#pragma once

#include "os/process.h"
#include "support/waitfor.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

using Arguments = std::vector<std::string>;

/// A real process whose standard input and output the test holds. It is killed with this object.
class CChildProcess {
public:
    /// Where the child's standard error goes: the test's own, or the output that it reads.
    enum class EErrors { ToTestsErrors, ToOutput };

    /// Starts options.arguments. Throws when that fails.
    explicit CChildProcess(os::SpawnOptions_t options, EErrors eErrors = EErrors::ToTestsErrors);
    CChildProcess(CChildProcess&&) = default;
    ~CChildProcess();

    uint32_t Id() const { return m_process.Id(); }
    bool HasExited() const { return m_process.HasExited(); }

    /// The next line of its output; nothing at the output's end or the deadline.
    std::optional<std::string> ReadLine(os::CDeadline deadline = k_patience);

    /// Reads lines until one holds the text.
    [[nodiscard]] bool WaitForLine(std::string_view sText, os::CDeadline deadline = k_patience);

    /// The rest of its output.
    std::string ReadAll(os::CDeadline deadline = k_patience);

    void WriteLine(std::string_view sLine);
    void CloseInput() { m_input.Close(); }

    /// Its exit code, or 128 plus the signal that ended it; nothing while it still runs.
    std::optional<int> Wait(os::CDeadline deadline = k_patience);

    /// Returns once a SIGSTOP has stopped it.
    void Signal(os::ESignal eSignal);

    /// SIGKILL. Returns when the process has gone.
    void Kill();

private:
    os::CProcess Spawn(os::SpawnOptions_t& options, EErrors eErrors);
    bool ReadMore(os::CDeadline deadline);

    os::CFileDescriptor m_input;
    os::CFileDescriptor m_output;
    os::CProcess m_process;
    std::string m_sUnread;
};

/// Starts a program: StartProgram({RuntimePath("bin/linux64/hubctl"), "--info"}).
CChildProcess StartProgram(Arguments arguments);

/// What the process holds in memory now, as the kernel counts it; nothing once it is gone.
std::optional<uint64_t> GetResidentBytes(uint32_t unProcessId);

/// Starts a program that we did not build, such as hello_xr, which loads our client library, with
/// its errors in its output. Under the thread sanitizer it gets the sanitizer's runtime preloaded,
/// which it could not load late. Not for shells: they crash with that runtime preloaded.
CChildProcess StartStockProgram(os::SpawnOptions_t options);

/// Starts this test program again, to run the CHILD_PROCESS of that name and nothing else.
CChildProcess StartChild(std::string_view sName, Arguments arguments = {});

/// Defines the main function of a child process. It gets `arguments`, and returns the exit code.
#define CHILD_PROCESS(Name)                                                                        \
    static int Child##Name(const support::Arguments&);                                             \
    static const bool g_bChild##Name = support::RegisterChild(#Name, Child##Name);                 \
    static int Child##Name([[maybe_unused]] const support::Arguments& arguments)

/// In a child: one line to the parent.
void TellParent(std::string_view sLine);

/// In a child: the parent's next line; nothing once the parent has closed the input or died.
std::optional<std::string> HearParent();

/// In a child, as a process that another stops while it holds a lock: takes the named mutex,
/// tells the parent "locked", and keeps it until it is killed. Returns only when it cannot take it.
int HoldNamedMutex(std::string_view sName);

bool RegisterChild(const char* pchName, int (*pMain)(const Arguments&));

/// For main: runs the child that the command line names, if it names one, and returns its code.
std::optional<int> RunChildIfAsked(int argc, char** argv);

} // namespace support
