#include "pylonradio/childprocess.h"

#include "os/files.h"
#include "vrcore/elevation.h"
#include "vrcore/timer.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>

namespace pylonradio {
namespace {

constexpr int k_nDefaultTimeoutMs = 10000;
constexpr int k_nPollMs = 100;
/// Read per poll, as the link program's answers are short.
constexpr size_t k_unReadChunk = 1023;

struct SystemErrorNumber_t {
    int nError;
    int nErrno;
};

/// The numbers that the callers tell apart, and this system's errors behind them.
constexpr std::array<SystemErrorNumber_t, 3> k_systemErrorNumbers{{
    {k_nErrorFileNotFound, ENOENT},
    {k_nErrorBrokenPipe, EPIPE},
    {k_nErrorNoData, ENODATA},
}};

} // namespace

std::string SystemErrorText(int nError) {
    for (const auto& entry : k_systemErrorNumbers) {
        if (entry.nError == nError)
            nError = entry.nErrno;
    }
    std::string sText = std::strerror(nError);
    while (!sText.empty() && (sText.back() == '\n' || sText.back() == '\r'))
        sText.pop_back();
    return sText;
}

namespace {

bool IsExistingFile(const std::string& sPath) {
    const auto info = os::GetFileInfo(sPath);
    return info && !info->bFolder;
}

/// Bytes waiting on the descriptor, without blocking; 0 at its end or when none wait.
std::string ReadAvailable(const os::CFileDescriptor& output, int* pError) {
    std::array<char, k_unReadChunk> buffer{};
    if (!output.WaitReadable(std::chrono::milliseconds(0)))
        return {};
    const ssize_t nRead = read(output.Get(), buffer.data(), buffer.size());
    if (nRead < 0) {
        *pError = errno == EPIPE ? k_nErrorBrokenPipe : errno;
        return {};
    }
    if (nRead == 0)
        *pError = k_nErrorBrokenPipe;
    return std::string(buffer.data(), static_cast<size_t>(nRead));
}

} // namespace

bool CChildProcess::Start(const std::string& sProgramPath,
                          const std::vector<std::string>& arguments,
                          const std::string& sWorkingFolder) {
    Close();
    m_sError.clear();
    if (!IsExistingFile(sProgramPath)) {
        SetError(k_nErrorFileNotFound);
        return false;
    }
    auto pipe = os::CreatePipe();
    auto input = os::CreatePipe();
    if (!pipe || !input) {
        SetError((!pipe ? pipe.Error() : input.Error()).Code());
        return false;
    }
    os::SpawnOptions_t options;
    options.arguments.push_back(sProgramPath);
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.sWorkingFolder = sWorkingFolder;
    options.nInput = input->readEnd.Get();
    options.nOutput = pipe->writeEnd.Get();
    options.nErrorOutput = pipe->writeEnd.Get();
    auto process = os::CProcess::Spawn(options);
    if (!process) {
        SetError(process.Error().Code());
        return false;
    }
    m_process.emplace(*std::move(process));
    m_output = std::move(pipe->readEnd);
    m_input = std::move(input->writeEnd);
    return true;
}

void CChildProcess::Close() {
    if (m_process) {
        if (!m_process->HasExited())
            static_cast<void>(m_process->Signal(os::ESignal::Kill));
        m_process->WaitForExit();
        m_process.reset();
    }
    m_output.Close();
    m_input.Close();
}

bool CChildProcess::IsRunning() const {
    return m_process && !m_process->HasExited();
}

void CChildProcess::SetError(int nSystemError) {
    m_sError = nSystemError == 0 ? std::string() : SystemErrorText(nSystemError);
}

bool RunAndCaptureOutput(const std::string& sProgramPath, const std::string& sWorkingFolder,
                         const std::vector<std::string>& arguments, int nTimeoutMs,
                         std::string* pOutput, std::string* pError) {
    pOutput->clear();
    CChildProcess child;
    bool bTimedOut = false;
    if (child.Start(sProgramPath, arguments, sWorkingFolder)) {
        const double flDeadline =
            GetSecondsSinceStart() + (nTimeoutMs == 0 ? k_nDefaultTimeoutMs : nTimeoutMs) / 1000.0;
        for (;;) {
            int nError = 0;
            // What the child wrote just before it ended is still read: its end closes the pipe.
            std::string sChunk;
            do {
                sChunk = ReadAvailable(child.Output(), &nError);
                pOutput->append(sChunk);
            } while (!sChunk.empty() && !child.IsRunning());
            if (nError != 0)
                child.SetError(nError);
            if (!child.IsRunning())
                break;
            if (GetSecondsSinceStart() >= flDeadline) {
                bTimedOut = true;
                break;
            }
            child.Output().WaitReadable(std::chrono::milliseconds(k_nPollMs));
        }
        child.Close();
    }
    if (bTimedOut) {
        *pError = "TIMEOUT";
        return false;
    }
    if (pOutput->empty()) {
        *pError = child.GetError();
        return false;
    }
    return true;
}

int RunAndWait(const std::string& sProgramPath, const std::vector<std::string>& arguments,
               bool bElevated) {
    if (!IsExistingFile(sProgramPath))
        return k_nErrorFileNotFound;
    if (bElevated) {
        const auto exit = RunElevatedAndWait(sProgramPath, arguments);
        return exit ? 0 : exit.Error().Code();
    }
    os::SpawnOptions_t options;
    options.arguments.push_back(sProgramPath);
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.bDetached = true;
    auto process = os::CProcess::Spawn(options);
    if (!process)
        return process.Error().Code();
    process->WaitForExit();
    return 0;
}

std::vector<std::string> SplitOnSeparator(const std::string& sText, const std::string& sSeparator,
                                          bool bKeepEmpty) {
    std::vector<std::string> pieces;
    size_t unStart = 0;
    for (;;) {
        const size_t unAt =
            sSeparator.empty() ? std::string::npos : sText.find(sSeparator, unStart);
        const std::string sPiece =
            sText.substr(unStart, unAt == std::string::npos ? std::string::npos : unAt - unStart);
        if (!sPiece.empty() || bKeepEmpty)
            pieces.push_back(sPiece);
        if (unAt == std::string::npos)
            return pieces;
        unStart = unAt + sSeparator.size();
    }
}

} // namespace pylonradio
