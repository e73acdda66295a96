#pragma once

#include "os/filedescriptor.h"
#include "tandril/initerror.h"
#include "vrcore/logdispatcher.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

/// Hears every line that a log writes. It is called under the log's lock, so it must not log, nor
/// add or remove listeners.
class ILogListener {
public:
    /// ulContext is 0, except during a replay. The time counts from the timer's start.
    virtual void OnLogMessage(uint64_t ulContext, const char* pchLogName, uint32_t unMilliseconds,
                              int32_t nLevel, const char* pchLine) = 0;

protected:
    ~ILogListener() = default;
};

/// A log file, "<name>.txt" in the log folder, which becomes "<name>.previous.txt" when it is full.
/// With VR_COMBINED_LOGGING the lines of all processes also go to "vrcombined_log.txt", and with
/// VR_LOG_DEBUG or under a debugger to standard error. Any thread may write.
class CVRLog {
public:
    /// While it is open the log takes the dispatcher's lines. Without one it is a component's
    /// private log and holds only what is written to it directly.
    explicit CVRLog(CLogDispatcher* pDispatcher = nullptr);

    /// Opens the log in the path registry's log folder and writes the start-up banner, then the
    /// messages gathered before there was a log. When it is open already, only writes those.
    vr::EVRInitError Init(bool bKeepBuffer, const char* pchName,
                          const std::vector<std::string>* pEarlyMessages, bool bAddExecutableName,
                          int64_t nSizeLimit);

    /// Without a name the log is named after the program. A file beyond the size limit (0: none) is
    /// rotated first; one written in the last 15 minutes may be twice as large.
    bool Open(const std::string& sFolder, const char* pchName, bool bAddExecutableName,
              int64_t nSizeLimit);
    bool IsOpen() const { return m_bOpen; }

    /// Closes the files and forgets the listeners and the buffered lines.
    void Shutdown();

    void Log(const char* pchFormat, ...) VR_PRINTF_FORMAT(2, 3);
    void LogAtLevel(ELogLevel eLevel, const char* pchFormat, ...) VR_PRINTF_FORMAT(3, 4);

    /// Partial pieces join into one line, which the next whole line ends.
    void LogDirect(ELogLevel eLevel, bool bPartial, const char* pchFormat, va_list args)
        VR_PRINTF_FORMAT(4, 0);
    /// A partial piece at level Info: text that arrives in pieces keeps its own line breaks.
    void LogDirectInfo(const char* pchFormat, ...) VR_PRINTF_FORMAT(2, 3);

    /// For a signal handler: writes one line to the log's own file with write(2), as Log would
    /// write it, but without allocating or locking, and to standard error with VR_LOG_DEBUG. The
    /// log's listeners and buffer don't hear it.
    void LogFromSignalHandler(ELogLevel eLevel, std::string_view svMessage) const;

    /// While the log is closed they are kept for its top, as LogEarly keeps lines.
    void WriteQueuedMessages(const std::vector<std::string>& messages);

    /// Writes a line now, or, while the log is not open yet, keeps it to be written at the top of
    /// the log when it opens: the first k_unEarlyLineCapacity lines, and how many came after them.
    /// A library that runs inside someone else's program never writes to that program's terminal,
    /// so where no log ever opens the line goes nowhere, unless the program owns its terminal.
    void LogEarly(ELogLevel eLevel, const char* pchFormat, ...) VR_PRINTF_FORMAT(3, 4);
    static constexpr size_t k_unEarlyLineCapacity = 64;

    /// Set by the mains of the system's own programs, whose terminal may say why they cannot
    /// start: lines kept before the log opens, and its own failure to open, go to standard error
    /// as well.
    void SetOwnsTerminal(bool bOwnsTerminal) { m_bOwnsTerminal = bOwnsTerminal; }

    void AddListener(ILogListener* pListener);
    void RemoveListener(ILogListener* pListener);

    /// Hands the lines of the log buffer to one listener, oldest first.
    void ReplayBuffer(ILogListener* pListener, uint64_t ulContext) const;

    /// Less severe lines are not written.
    void SetLevel(ELogLevel eLevel) { m_eLevel = eLevel; }
    ELogLevel GetLevel() const { return m_eLevel; }

    std::string GetName() const;
    std::string GetFolder() const;

private:
    struct RotatingFile_t {
        RotatingFile_t(const std::string& sFolder, const std::string& sName);

        /// Returns the size of what stays in the file.
        int64_t RotateIfLargerThan(int64_t nLimit);
        bool Open();
        void Write(std::string_view svText) const;

        std::string sPath;
        std::string sPreviousPath;
        os::CFileDescriptor file;
    };

    /// What exists only while the log is open.
    struct Output_t {
        /// Its complaints are the log's early lines.
        bool OpenOwnFile(CVRLog& log);
        void Write(const std::string& sText, bool bEndsOpenLine);

        std::string sFolder;
        std::string sName;
        RotatingFile_t own;
        std::optional<RotatingFile_t> combined;
        int64_t nByteCount = 0;
        bool bLineOpen = false;
    };

    struct EarlyLine_t {
        ELogLevel eLevel;
        std::string sText;
    };

    bool OpenFiles(const std::string& sFolder, const char* pchName, bool bAddExecutableName,
                   int64_t nSizeLimit);
    void KeepEarlyLine(ELogLevel eLevel, std::string sText);
    void WriteEarlyLines();
    bool WantsDebugCopy();

    /// Under the lock: points the signal handlers' descriptor at the own file, after it opened.
    void FollowOwnFileForSignalHandlers();

    CLogDispatcher* const m_pDispatcher;
    const bool m_bAlwaysCopyToDebugger;
    std::atomic<ELogLevel> m_eLevel = LogLevel_Info;
    std::atomic<bool> m_bOpen = false;
    std::atomic<bool> m_bOwnsTerminal = false;

    // Under the lock that all logs of the module share, which comes after the dispatcher's.
    std::optional<Output_t> m_output;
    std::vector<ILogListener*> m_listeners;
    std::vector<EarlyLine_t> m_earlyLines;
    size_t m_unEarlyLinesNotKept = 0;
    bool m_bDebuggerAttached = false;
    int64_t m_nNextDebuggerCheckTicks = 0;

    /// A duplicate of the own file's descriptor, which a rotation moves to the new file in one
    /// step, so that a signal handler never writes to one just closed. -1 while the log is closed.
    os::CFileDescriptor m_signalHandlersFile;
    std::atomic<int> m_nSignalHandlersFile = -1;
    int m_nFollowedFile = -1;

    std::recursive_mutex m_openMutex; ///< For opening and closing; comes before the dispatcher's.
    std::optional<CLogListenerRegistration> m_registration;
};

/// The log of this program or library, which takes the lines of LogInfo and LogWithLevel.
CVRLog* GetProcessLog();
