/*
 * Writes formatted log lines to a file that is rotated by size, and passes them on to an optional
 * combined file, to listeners and to standard error. Lines come from direct calls or from the
 * dispatcher's callback and meet in LogDirect, which composes and writes them under g_logMutex.
 * Before the log opens, LogEarly keeps lines in memory, and WriteEarlyLines writes them once
 * OpenFiles has opened the log. m_openMutex orders opening and closing and is taken before
 * g_logMutex. Signal handlers take no lock and write through a duplicate of the file's descriptor,
 * which follows a rotation.
 */
#include "vrcore/processlog.h"

#include "os/debugger.h"
#include "os/files.h"
#include "os/names.h"
#include "os/process.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/logbuffer.h"
#include "vrcore/nodestroy.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/version.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int64_t k_nRotationBytes = 10 * 1024 * 1024;
// 2.5 MiB. After a log has counted more than 10 MiB, a file at its path no larger than this is
// kept as a fresh one.
constexpr int64_t k_nFreshFileBytes = k_nRotationBytes / 4;
constexpr int64_t k_nRecentRunSeconds = 900;
constexpr size_t k_unMaxLineLength = CLogDispatcher::k_unMaxLineSize - 1;
constexpr size_t k_unMaxCopyLength = 1024;
constexpr size_t k_unBannerWidth = 96;

// One mutex for all CVRLog objects. It is not recursive, so code that holds it must not call a
// method that logs. constinit makes it usable in the constructors of other static objects.
constinit std::mutex g_logMutex;

bool IsSwitchedOn(const char* pchVariable) {
    return StringToInt32(GetEnvironmentVariableAsString(pchVariable)) != 0;
}

std::string ChooseLogName(const char* pchName, bool bAddExecutableName) {
    if (!pchName)
        return GetExecutableBaseName();
    return bAddExecutableName ? pchName + ("_" + GetExecutableBaseName()) : pchName;
}

/// A program that is restarted soon, as after a crash, keeps more of its last run in the same file.
bool WasWrittenRecently(const std::string& sPath) {
    int64_t nModified = 0;
    if (GetFileModifiedTime(sPath, &nModified) != 0)
        return false;
    const int64_t nAge = GetUnixTime() - nModified;
    return nAge >= 0 && nAge < k_nRecentRunSeconds;
}

std::string ComposePrefix(ELogLevel eLevel, const std::string& sTimestamp) {
    return FormatString("%s [%s] - ", sTimestamp.c_str(), GetLogLevelName(eLevel));
}

// A piece that continues an open line stays bare. Other text gets a prefix, and a whole line that
// follows an open one starts with "\n" to end it.
std::string ComposeText(ELogLevel eLevel, bool bPartial, bool bLineOpen,
                        const std::string& sMessage) {
    std::string sText = bLineOpen && !bPartial ? "\n" : "";
    if (!bLineOpen || !bPartial)
        sText += ComposePrefix(eLevel, GetTimestampString(true));
    sText.append(sMessage, 0, k_unMaxLineLength - sText.size());

    if (!bPartial && !sText.ends_with('\n')) {
        // Makes room for the newline: a text of exactly k_unMaxLineLength characters loses its
        // last one, so the result stays within the limit. The min keeps a shorter text from being
        // padded.
        sText.resize(std::min(sText.size(), k_unMaxLineLength - 1));
        sText += '\n';
    }
    return sText;
}

} // namespace

CVRLog::RotatingFile_t::RotatingFile_t(const std::string& sFolder, const std::string& sName)
    : sPath(JoinPath(sFolder, sName + ".txt")),
      sPreviousPath(JoinPath(sFolder, sName + ".previous.txt")) {}

// A missing file counts as size 0. The open descriptor is not touched, so after a rotation the
// caller has to call Open to write to the new file.
int64_t CVRLog::RotatingFile_t::RotateIfLargerThan(int64_t nLimit) {
    const int64_t nSize = std::max<int64_t>(GetFileSizeUtf8(sPath), 0);
    if (nLimit == 0 || nSize <= nLimit)
        return nSize;
    MoveFileReplace(sPath, sPreviousPath);
    return 0;
}

bool CVRLog::RotatingFile_t::Open() {
    auto opened = os::OpenForAppending(sPath);
    if (opened)
        file = *std::move(opened);
    return static_cast<bool>(opened);
}

void CVRLog::RotatingFile_t::Write(std::string_view svText) const {
    static_cast<void>(os::WriteAll(file.Get(), svText));
}

// Must run without g_logMutex, because LogEarly takes it. The fallback changes just sPath, so a
// rotation of the time-stamped file still moves it to "<name>.previous.txt".
bool CVRLog::Output_t::OpenOwnFile(CVRLog& log) {
    if (own.Open())
        return true;

    // Kept for the top of the time-stamped file, when that one opens.
    log.LogEarly(LogLevel_Error,
                 "ERROR: Failed to open log file %s, attempting timestamped filename\n",
                 own.sPath.c_str());
    const std::string sTime = FormatLocalTime("%Y-%m-%d-%p_%I_%M_%S", GetUnixTime());
    own.sPath = JoinPath(sFolder, sName + "-" + sTime + ".txt");
    if (own.Open())
        return true;

    log.LogEarly(LogLevel_Fatal, "FATAL: Failed to open log file %s, failing out!\n",
                 own.sPath.c_str());
    return false;
}

void CVRLog::Output_t::Write(const std::string& sText, bool bEndsOpenLine) {
    own.Write(sText);
    if (combined) {
        // Other processes write in between, so every piece is a line of its own there.
        const std::string sLine = sName + " - " + sText.substr(bEndsOpenLine ? 1 : 0);
        combined->Write(sLine.ends_with('\n') ? sLine : sLine + '\n');
    }

    // Counts what this process wrote on top of the size found at opening, so the file's size need
    // not be asked for each line.
    nByteCount += std::ssize(sText) + 1;
    if (nByteCount <= k_nRotationBytes)
        return;

    // When another process that shares the file has just rotated it, the full one is kept.
    nByteCount = own.RotateIfLargerThan(k_nFreshFileBytes);
    // Reopened even when nothing was rotated here: if another process has renamed the file, this
    // descriptor still points at the old one.
    own.Open();
    if (combined) {
        combined->RotateIfLargerThan(k_nFreshFileBytes);
        combined->Open();
    }
}

CVRLog::CVRLog(CLogDispatcher* pDispatcher)
    : m_pDispatcher(pDispatcher), m_bAlwaysCopyToDebugger(IsSwitchedOn("VR_LOG_DEBUG")) {}

vr::EVRInitError CVRLog::Init(bool bKeepBuffer, const char* pchName,
                              const std::vector<std::string>* pEarlyMessages,
                              bool bAddExecutableName, int64_t nSizeLimit) {
    std::scoped_lock lock(m_openMutex);
    if (!IsOpen()) {
        std::string sRuntimeFolder, sConfigFolder, sLogFolder;
        if (!PathRegistry_GetPaths(&sRuntimeFolder, &sConfigFolder, &sLogFolder))
            return vr::VRInitError_Init_PathRegistryNotFound;
        if (!OpenFiles(sLogFolder, pchName, bAddExecutableName, nSizeLimit))
            return vr::VRInitError_Init_NoLogPath;
        if (bKeepBuffer)
            GetLogBuffer()->SetMaxBufferingSize(CLogBuffer::k_nDefaultSize);

        const std::string sRule(k_unBannerWidth, '=');
        WriteQueuedMessages({"//" + sRule.substr(2), sRule, sRule});
        Log("%s %s startup with PID=%u, config=%s, runtime=%s, arch=%s\n",
            GetExecutableBaseName().c_str(), GetRuntimeVersionString().c_str(),
            os::GetCurrentProcessId(), sConfigFolder.c_str(), sRuntimeFolder.c_str(),
            os::k_pchPlatformName);
        WriteEarlyLines();
    }
    if (pEarlyMessages)
        WriteQueuedMessages(*pEarlyMessages);
    return vr::VRInitError_None;
}

bool CVRLog::Open(const std::string& sFolder, const char* pchName, bool bAddExecutableName,
                  int64_t nSizeLimit) {
    std::scoped_lock openLock(m_openMutex);
    if (IsOpen())
        return true;
    const bool bComplete = OpenFiles(sFolder, pchName, bAddExecutableName, nSizeLimit);
    WriteEarlyLines();
    return bComplete;
}

bool CVRLog::OpenFiles(const std::string& sFolder, const char* pchName, bool bAddExecutableName,
                       int64_t nSizeLimit) {
    std::scoped_lock openLock(m_openMutex);
    if (IsOpen())
        return true;
    if (!CreateDirectoryRecursive(sFolder))
        return false;

    const std::string sName = ChooseLogName(pchName, bAddExecutableName);
    Output_t output{FixPathSlashes(sFolder), sName, {FixPathSlashes(sFolder), sName}};
    // With a limit of 1 MiB, a 1.5 MiB file written 5 minutes ago stays, and one written 20
    // minutes ago is rotated. The doubled limit also applies to the combined file below; 0 stays
    // 0.
    if (WasWrittenRecently(output.own.sPath))
        nSizeLimit *= 2;
    output.nByteCount = output.own.RotateIfLargerThan(nSizeLimit);
    if (!output.OpenOwnFile(*this))
        return false;

    bool bComplete = true;
    if (IsSwitchedOn("VR_COMBINED_LOGGING")) {
        output.combined.emplace(output.sFolder, "vrcombined_log").RotateIfLargerThan(nSizeLimit);
        bComplete = output.combined->Open();
    }
    {
        // The output is built without the lock and moved in when its file is open. m_bOpen comes
        // last, so a thread that sees it set finds the output and the signal handlers' descriptor
        // ready.
        std::scoped_lock lock(g_logMutex);
        m_output = std::move(output);
        FollowOwnFileForSignalHandlers();
        m_bOpen = true;
    }
    // Done after g_logMutex is released: the dispatcher's lock comes first, and taking it inside
    // would invert the order and could deadlock with a line on its way here.
    if (m_pDispatcher) {
        m_registration.emplace(m_pDispatcher)
            .SetCallback([this](ELogLevel eLevel, const char* pchLine, void*) {
                LogAtLevel(eLevel, "%s", pchLine);
            });
    }
    return bComplete;
}

void CVRLog::Shutdown() {
    std::scoped_lock openLock(m_openMutex);
    // The registration goes first, outside g_logMutex, for the same lock order. A line that still
    // arrives finds no output in LogDirect and is dropped.
    m_registration.reset();
    if (this == GetProcessLog())
        GetLogBuffer()->Shutdown();

    std::scoped_lock lock(g_logMutex);
    m_bOpen = false;
    // Cleared before the descriptor is closed, so that a handler that starts in between writes
    // nothing to the file.
    m_nSignalHandlersFile = -1;
    m_signalHandlersFile.Close();
    // Descriptor numbers are reused. With the old number kept, a reopened file that got the same
    // one would not be followed.
    m_nFollowedFile = -1;
    m_output.reset();
    m_listeners.clear();
    m_listeners.shrink_to_fit();
}

void CVRLog::Log(const char* pchFormat, ...) {
    va_list args;
    va_start(args, pchFormat);
    LogDirect(LogLevel_Info, false, pchFormat, args);
    va_end(args);
}

void CVRLog::LogAtLevel(ELogLevel eLevel, const char* pchFormat, ...) {
    va_list args;
    va_start(args, pchFormat);
    LogDirect(eLevel, false, pchFormat, args);
    va_end(args);
}

void CVRLog::LogDirectInfo(const char* pchFormat, ...) {
    va_list args;
    va_start(args, pchFormat);
    LogDirect(LogLevel_Info, true, pchFormat, args);
    va_end(args);
}

void CVRLog::LogDirect(ELogLevel eLevel, bool bPartial, const char* pchFormat, va_list args) {
    const CThreadWatchdogLocation location("CVRLog::LogDirect");
    if (!IsOpen())
        return;
    if (eLevel > m_eLevel)
        return;

    const std::string sMessage = FormatStringV(pchFormat, args);
    std::scoped_lock lock(g_logMutex);
    // Asked again under the lock, because Shutdown may have run since IsOpen was read.
    if (!m_output)
        return;

    const bool bLineWasOpen = std::exchange(m_output->bLineOpen, bPartial);
    const std::string sText = ComposeText(eLevel, bPartial, bLineWasOpen, sMessage);
    m_output->Write(sText, bLineWasOpen && !bPartial);
    FollowOwnFileForSignalHandlers();

    const uint32_t unMilliseconds = GetMillisecondsSinceStart();
    for (ILogListener* pListener : m_listeners)
        pListener->OnLogMessage(0, m_output->sName.c_str(), unMilliseconds, eLevel, sText.c_str());
    if (WantsDebugCopy())
        os::WriteDebugOutput(std::string_view(sText).substr(0, k_unMaxCopyLength));
}

void CVRLog::FollowOwnFileForSignalHandlers() {
    const int nOwnFile = m_output->own.file.Get();
    // Open gets the new descriptor while the old one is still held, so after a rotation the
    // numbers differ.
    if (nOwnFile == m_nFollowedFile)
        return;
    m_nFollowedFile = nOwnFile;
    if (m_signalHandlersFile) {
        // dup3 swaps the file behind the same number in one step, so handlers need no new number
        // and meet no closed one.
        dup3(nOwnFile, m_signalHandlersFile.Get(), O_CLOEXEC);
    } else {
        m_signalHandlersFile = os::CFileDescriptor(fcntl(nOwnFile, F_DUPFD_CLOEXEC, 0));
        m_nSignalHandlersFile = m_signalHandlersFile.Get();
    }
}

void CVRLog::LogFromSignalHandler(ELogLevel eLevel, std::string_view svMessage) const {
    // As ComposeText has it.
    os::CFixedText line;
    AddTimestamp(line);
    line.Add(" [").Add(GetLogLevelName(eLevel)).Add("] - ").Add(svMessage);
    if (!svMessage.ends_with('\n'))
        line.Add("\n");
    // One read serves both the test and the write, as Shutdown may set the member to -1 in
    // between.
    if (const int nFile = m_nSignalHandlersFile; nFile >= 0)
        static_cast<void>(os::WriteAll(nFile, line.View()));
    if (m_bAlwaysCopyToDebugger)
        static_cast<void>(os::WriteAll(STDERR_FILENO, line.View()));
}

bool CVRLog::WantsDebugCopy() {
    // Asking costs more than writing the line.
    if (const int64_t nNow = GetTicks(); nNow >= m_nNextDebuggerCheckTicks) {
        // The answer is kept for a second. The fields are not atomic, so the caller must hold
        // g_logMutex.
        m_nNextDebuggerCheckTicks = nNow + GetTicksPerSecond();
        m_bDebuggerAttached = IsDebuggerAttached();
    }
    return m_bAlwaysCopyToDebugger || m_bDebuggerAttached;
}

void CVRLog::WriteQueuedMessages(const std::vector<std::string>& messages) {
    for (const std::string& sMessage : messages)
        LogEarly(LogLevel_Info, "%s", sMessage.c_str());
}

void CVRLog::LogEarly(ELogLevel eLevel, const char* pchFormat, ...) {
    va_list args;
    va_start(args, pchFormat);
    if (IsOpen()) {
        LogDirect(eLevel, false, pchFormat, args);
    } else {
        KeepEarlyLine(eLevel, FormatStringV(pchFormat, args));
    }
    va_end(args);
}

void CVRLog::KeepEarlyLine(ELogLevel eLevel, std::string sText) {
    if (m_bOwnsTerminal) {
        std::fputs(sText.c_str(), stderr);
        if (!sText.ends_with('\n'))
            std::fputc('\n', stderr);
    }

    std::unique_lock lock(g_logMutex);
    // OpenFiles sets m_bOpen under this same lock, so a line is either kept before WriteEarlyLines
    // collects them or written directly. The unlock is needed because LogAtLevel takes the mutex
    // again.
    if (m_bOpen) {
        // It opened meanwhile.
        lock.unlock();
        LogAtLevel(eLevel, "%s", sText.c_str());
    } else if (m_earlyLines.size() < k_unEarlyLineCapacity) {
        m_earlyLines.push_back({eLevel, std::move(sText)});
    } else {
        // Of 70 early lines the first 64 are kept, and the warning reports 6.
        ++m_unEarlyLinesNotKept;
    }
}

void CVRLog::WriteEarlyLines() {
    std::vector<EarlyLine_t> lines;
    size_t unNotKept = 0;
    {
        std::scoped_lock lock(g_logMutex);
        if (!m_bOpen)
            return;
        lines = std::exchange(m_earlyLines, {});
        unNotKept = std::exchange(m_unEarlyLinesNotKept, 0);
    }
    for (const EarlyLine_t& line : lines)
        LogAtLevel(line.eLevel, "%s", line.sText.c_str());
    if (unNotKept > 0)
        LogAtLevel(LogLevel_Warning,
                   "%zu more lines came before the log opened and were not kept\n", unNotKept);
}

void CVRLog::AddListener(ILogListener* pListener) {
    std::scoped_lock lock(g_logMutex);
    if (pListener && std::ranges::count(m_listeners, pListener) == 0)
        m_listeners.push_back(pListener);
}

// Waits for a line being written, so after it returns LogDirect no longer calls the listener.
// ReplayBuffer calls its listener without this lock.
void CVRLog::RemoveListener(ILogListener* pListener) {
    std::scoped_lock lock(g_logMutex);
    std::erase(m_listeners, pListener);
}

void CVRLog::ReplayBuffer(ILogListener* pListener, uint64_t ulContext) const {
    if (!pListener)
        return;

    // Listeners get each line as the file has it, so the buffer's bare lines get their prefix
    // back, with the time at which they were kept.
    const std::string sName = GetName();
    // Works back to the start: at 1,000,000 ms with 4,000 ms elapsed the start is 996,000, and an
    // entry kept at 1,500 is stamped 997,500.
    const int64_t nStartUnixMilliseconds =
        GetUnixTimeMilliseconds() - static_cast<int64_t>(GetMillisecondsSinceStart());
    for (const LogBufferEntry_t& entry : GetLogBuffer()->GetEntries()) {
        const std::string sLine =
            ComposePrefix(entry.eLevel,
                          FormatTimestamp(nStartUnixMilliseconds +
                                          static_cast<uint32_t>(entry.nMilliseconds))) +
            entry.sText;
        pListener->OnLogMessage(ulContext, sName.c_str(), entry.nMilliseconds, entry.eLevel,
                                sLine.c_str());
    }
}

std::string CVRLog::GetName() const {
    std::scoped_lock lock(g_logMutex);
    return m_output ? m_output->sName : "";
}

std::string CVRLog::GetFolder() const {
    std::scoped_lock lock(g_logMutex);
    return m_output ? m_output->sFolder : "";
}

CVRLog* GetProcessLog() {
    static CNoDestroy<CVRLog> s_log(GetLogDispatcher());
    return s_log.Get();
}

void SetLogLevel(int32_t nLevel) {
    const auto eLevel =
        static_cast<ELogLevel>(std::clamp<int32_t>(nLevel, LogLevel_Fatal, LogLevel_Detail));
    // Logged before the new level applies, so that a change from Info to a more severe level still
    // gets into the file.
    if (eLevel != LogLevel_Info)
        GetProcessLog()->Log("Log Level Set to %d\n", eLevel);
    GetProcessLog()->SetLevel(eLevel);
    GetLogBuffer()->SetLevel(nLevel);
}

bool IsLogLevelEnabled(ELogLevel eLevel) {
    return GetProcessLog()->GetLevel() >= eLevel;
}
