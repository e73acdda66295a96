/*
 * Starts child processes, exchanges lines with them over their standard input and output, and
 * signals them and waits for their exit. Their output passes through ReadMore into m_sUnread, from
 * which ReadLine cuts lines and ReadAll takes the rest. A test program can also start itself
 * again: StartChild builds the command line that RunChildIfAsked takes apart, and the function to
 * run comes from a map that RegisterChild fills.
 */
#include "support/childprocess.h"

#include "os/namedmutex.h"

#include <fstream>
#include <iostream>
#include <map>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace support {
namespace {

constexpr std::string_view k_sChildSwitch = "--child";

// The map is built on first use, because CHILD_PROCESS registers from static initializers, whose
// order across source files is not fixed.
auto& Children() {
    static std::map<std::string, int (*)(const Arguments&)> s_children;
    return s_children;
}

/// Whether the kernel has stopped every thread of the process, by the state in its stat line.
bool IsStopped(uint32_t unId) {
    std::ifstream stat("/proc/" + std::to_string(unId) + "/stat");
    std::string sLine;
    std::getline(stat, sLine);
    // The name in parentheses may itself hold a ')', so the last one counts: in "42 (a) b) T 1" it
    // is the one before the T. A process that is gone leaves the line empty, which gives false.
    const size_t unNameEnd = sLine.rfind(')');
    return unNameEnd != std::string::npos && sLine.compare(unNameEnd, 3, ") T") == 0;
}

template <typename T>
T ValueOrThrow(os::CResult<T> result, const std::string& sWhat) {
    if (!result)
        throw std::system_error(result.Error().Code(), std::generic_category(), sWhat);
    return *std::move(result);
}

} // namespace

CChildProcess::CChildProcess(os::SpawnOptions_t options, EErrors eErrors)
    : m_process(Spawn(options, eErrors)) {}

// Runs while m_process is being initialized, and can fill m_input and m_output only because they
// are declared before it.
os::CProcess CChildProcess::Spawn(os::SpawnOptions_t& options, EErrors eErrors) {
    // The input is a socket, because writing to a dead child's pipe would raise SIGPIPE.
    int inputEnds[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputEnds);
    m_input = os::CFileDescriptor(inputEnds[0]);
    const os::CFileDescriptor childInput(inputEnds[1]);
    os::Pipe_t output = ValueOrThrow(os::CreatePipe(), "pipe");
    m_output = std::move(output.readEnd);

    options.nInput = childInput.Get();
    options.nOutput = output.writeEnd.Get();
    if (eErrors == EErrors::ToOutput)
        options.nErrorOutput = options.nOutput;
    return ValueOrThrow(os::CProcess::Spawn(options), options.arguments.at(0));
}

CChildProcess::~CChildProcess() {
    if (m_process.Descriptor())
        Kill();
}

bool CChildProcess::ReadMore(os::CDeadline deadline) {
    if (!m_output.WaitReadable(deadline))
        return false;
    char buffer[4096];
    const ssize_t nRead = TEMP_FAILURE_RETRY(read(m_output.Get(), buffer, sizeof(buffer)));
    if (nRead > 0)
        m_sUnread.append(buffer, nRead);
    return nRead > 0;
}

// A line that is already buffered is returned whatever the deadline. If the buffer holds "ab", a
// newline and "cd", this returns "ab" and keeps "cd" until its newline comes; at the output's end,
// such a rest is left for ReadAll.
std::optional<std::string> CChildProcess::ReadLine(os::CDeadline deadline) {
    size_t unEnd;
    while ((unEnd = m_sUnread.find('\n')) == std::string::npos) {
        if (!ReadMore(deadline))
            return std::nullopt;
    }
    std::string sLine = m_sUnread.substr(0, unEnd);
    m_sUnread.erase(0, unEnd + 1);
    return sLine;
}

bool CChildProcess::WaitForLine(std::string_view sText, os::CDeadline deadline) {
    while (const auto sLine = ReadLine(deadline)) {
        if (sLine->find(sText) != std::string::npos)
            return true;
        // A child that prints without a pause could otherwise keep this loop going past the
        // deadline.
        if (deadline.HasPassed())
            break;
    }
    return false;
}

std::string CChildProcess::ReadAll(os::CDeadline deadline) {
    while (ReadMore(deadline) && !deadline.HasPassed()) {
    }
    return std::exchange(m_sUnread, {});
}

void CChildProcess::WriteLine(std::string_view sLine) {
    const std::string sText = std::string(sLine) + '\n';
    send(m_input.Get(), sText.data(), sText.size(), MSG_NOSIGNAL);
}

std::optional<int> CChildProcess::Wait(os::CDeadline deadline) {
    m_process.WaitForExit(deadline);
    return m_process.ExitStatus();
}

void CChildProcess::Signal(os::ESignal eSignal) {
    // Only a stop that was delivered is waited for. The wait below also ends when the child exits,
    // since it would then never be seen as stopped.
    if (!m_process.Signal(eSignal) || eSignal != os::ESignal::Stop)
        return;
    // A thread that is running goes on for a moment after the signal.
    static_cast<void>(WaitFor([&] { return IsStopped(Id()) || HasExited(); }));
}

void CChildProcess::Kill() {
    Signal(os::ESignal::Kill);
    Wait();
}

CChildProcess StartProgram(Arguments arguments) {
    return CChildProcess(os::SpawnOptions_t{.arguments = std::move(arguments)});
}

CChildProcess StartStockProgram(os::SpawnOptions_t options) {
    if (const std::string_view sPreload = LUMETRA_STOCK_PROGRAM_PRELOAD; !sPreload.empty())
        options.environment.emplace_back("LD_PRELOAD", std::string(sPreload));
    return CChildProcess(std::move(options), CChildProcess::EErrors::ToOutput);
}

CChildProcess StartChild(std::string_view sName, Arguments arguments) {
    // StartChild("Foo", {"x"}) gives the arguments --child Foo x, so RunChildIfAsked finds the
    // name in argv[2] and passes on only "x".
    arguments.insert(arguments.begin(),
                     {os::GetExecutablePath(), std::string(k_sChildSwitch), std::string(sName)});
    return StartProgram(std::move(arguments));
}

void TellParent(std::string_view sLine) {
    // The flush matters because output to a pipe is buffered: the parent would wait for a line
    // that is still held here.
    std::cout << std::string(sLine) + '\n' << std::flush;
}

std::optional<std::string> HearParent() {
    if (std::string sLine; std::getline(std::cin, sLine))
        return sLine;
    return std::nullopt;
}

int HoldNamedMutex(std::string_view sName) {
    auto mutex = os::CNamedMutex::OpenOrCreate(sName);
    if (!mutex || !os::IsLocked(mutex->Lock()))
        return 1;
    TellParent("locked");
    // pause returns after a handled signal, so the loop is what keeps the mutex in scope.
    while (true)
        pause();
}

bool RegisterChild(const char* pchName, int (*pMain)(const Arguments&)) {
    if (!Children().emplace(pchName, pMain).second)
        throw std::logic_error(std::string("two child processes are named ") + pchName);
    return true;
}

std::optional<int> RunChildIfAsked(int argc, char** argv) {
    if (argc < 3 || argv[1] != k_sChildSwitch)
        return std::nullopt;
    return Children().at(argv[2])(Arguments(argv + 3, argv + argc));
}

std::optional<uint64_t> GetResidentBytes(uint32_t unProcessId) {
    std::ifstream statm("/proc/" + std::to_string(unProcessId) + "/statm");
    uint64_t ulPages = 0, ulResidentPages = 0;
    if (!(statm >> ulPages >> ulResidentPages))
        return std::nullopt;
    // statm counts in pages: 300 resident pages of 4096 bytes give 1228800.
    return ulResidentPages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace support
