#pragma once

// The library's children: the long-running link program, and short runs of it and of the driver
// installer. Programs are given as absolute paths and their arguments as a vector, so no shell
// and no quoting comes between; a program that is not there fails as "not found".

#include "os/process.h"

#include <optional>
#include <string>
#include <vector>

namespace pylonradio {

/// The system error numbers that the callers log and tell apart: the program is missing, its
/// output ended early, or the pipe to it closed.
inline constexpr int k_nErrorFileNotFound = 2;
inline constexpr int k_nErrorBrokenPipe = 109;
inline constexpr int k_nErrorNoData = 232;

/// The system's text for an errno value or one of the three numbers above, without a line end.
std::string SystemErrorText(int nError);

class CChildProcess {
public:
    /// False when it could not be started; GetError then says why.
    bool Start(const std::string& sProgramPath, const std::vector<std::string>& arguments,
               const std::string& sWorkingFolder);
    /// Ends the child when it still runs, and reaps it.
    void Close();
    bool IsRunning() const;
    /// The running child's id, 0 when none.
    uint32_t ProcessId() const;
    const std::string& GetError() const { return m_sError; }
    /// The system's text for the number (an errno value or one of the three above); 0 empties it.
    void SetError(int nSystemError);
    /// The child's standard output and standard error, merged.
    const os::CFileDescriptor& Output() const { return m_output; }

private:
    std::optional<os::CProcess> m_process;
    os::CFileDescriptor m_output;
    /// The child's standard input, which it is never sent anything on.
    os::CFileDescriptor m_input;
    std::string m_sError;
};

/// Runs the program to its end or the time-out, with standard output and standard error merged
/// into sOutput. False when it could not be started or did not end in time (it is then ended).
bool RunAndCaptureOutput(const std::string& sProgramPath, const std::string& sWorkingFolder,
                         const std::vector<std::string>& arguments, int nTimeoutMs,
                         std::string* pOutput, std::string* pError);

/// Runs the program and waits for it, elevated through the administrator's prompt when asked;
/// 0, or the system error number of the failure.
int RunAndWait(const std::string& sProgramPath, const std::vector<std::string>& arguments,
               bool bElevated);

/// Pieces between the separators; empty pieces only when asked.
std::vector<std::string> SplitOnSeparator(const std::string& sText, const std::string& sSeparator,
                                          bool bKeepEmpty);

} // namespace pylonradio
