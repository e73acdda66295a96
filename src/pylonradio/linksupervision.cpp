/*
 * Finds, checks, starts, restarts and stops the Bluetooth link program, which runs as a child
 * process. Init locates the files, writes the logger config and checks program and driver; the
 * start and the connection follow only when the m_eLinkStatus left by the stage before allows it.
 * The flags that the check sets for link box and driver outlive later changes of that status, and
 * they gate the status query and the stop. KeepLinkRunning repeats just the start and the
 * connection once the process has ended, and Shutdown ends that supervision before it stops the
 * process.
 */
#include "pylonradio/htcdezedozuclient.h"

#include "pylonradio/protocol/linkprogram.h"

#include "os/files.h"
#include "os/names.h"
#include "os/slowdown.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/systeminfo.h"
#include "vrcore/thread.h"
#include "vrcore/timer.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

namespace pylonradio {
namespace {

/// The link program answers a query at once: only a hung one takes this long.
constexpr int k_nQueryTimeoutMs = 3000 * os::k_nBuildSlowdown;
constexpr int k_nProcessPollMs = 250;
constexpr double k_flStartWaitSeconds = 3.0;
constexpr double k_flStopWaitSeconds = 2.0;
constexpr size_t k_unMostServiceLogs = 10;
// Counted over the whole time since Init: a restart that works does not set the count back, and
// one that fails counts too. The tenth restart is still made; the eleventh time the link is found
// stopped, supervision ends.
constexpr int k_nMostLinkRestarts = 10;
constexpr uint64_t k_ulMostServiceLogBytes = 25ull * 1024 * 1024;

/// Whether the stray link programs of an earlier host were ended; once per process.
bool s_bStrayLinksEnded = false;

std::string ProgramName() {
    return os::MapPlatformName(k_svLinkProgram);
}

bool IsExistingFile(const std::string& sPath) {
    const auto info = os::GetFileInfo(sPath);
    return info && !info->bFolder;
}

void TrimLineEnd(std::string& sText) {
    if (!sText.empty() && sText.back() == '\n')
        sText.pop_back();
    if (!sText.empty() && sText.back() == '\r')
        sText.pop_back();
}

/// Four dotted decimal parts; nothing when there are not four or one does not begin with a digit.
std::optional<LinkVersion_t> ParseLinkVersion(const std::string& sText) {
    const auto parts = SplitOnSeparator(sText, ".", false);
    if (parts.size() != 4)
        return std::nullopt;
    std::array<uint16_t, 4> numbers{};
    for (size_t unPart = 0; unPart < parts.size(); ++unPart) {
        if (!std::isdigit(static_cast<unsigned char>(parts[unPart].front())))
            return std::nullopt;
        // strtoul stops at the first character that is no digit, so a last part of "7\r\n" still
        // reads as 7. The driver's version text depends on this, since it comes here without being
        // trimmed.
        numbers[unPart] = static_cast<uint16_t>(std::strtoul(parts[unPart].c_str(), nullptr, 10));
    }
    return LinkVersion_t{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Four zeros parse as a proper version, so callers test for them apart: from the driver they mean
// that none is installed, from the link program they count as an unsupported version.
bool IsZero(const LinkVersion_t& version) {
    return version.unMajor == 0 && version.unMinor == 0 && version.unBuild == 0 &&
           version.unRevision == 0;
}

} // namespace

bool IsVersionAtLeast(const LinkVersion_t& actual, const LinkVersion_t& required) {
    const std::array<uint16_t, 4> a{actual.unMajor, actual.unMinor, actual.unBuild,
                                    actual.unRevision};
    const std::array<uint16_t, 4> r{required.unMajor, required.unMinor, required.unBuild,
                                    required.unRevision};
    return a >= r;
}

int32_t CHTCDezeDozuClient::Init(const std::string& /*sOptions*/) {
    if (!s_bStrayLinksEnded) {
        // Set before the attempt, so a failed one is not repeated, and a later Init in this
        // process does not end by name a link program that this process started itself.
        s_bStrayLinksEnded = true;
        if (IsProcessRunningByName(ProgramName()) && TerminateProcessesByName(ProgramName()))
            LogMessage(0, "Terminating discovered dezedozu process.\n");
    }
    if (!m_pLinkProcess)
        m_pLinkProcess = std::make_unique<CChildProcess>();
    // The order counts: the logger config is written into the folder found here, and it has to be
    // there before CheckLinkAndDriver runs the link program for the first time.
    LocateLinkProgram();
    WriteLoggerConfig(true);
    CheckLinkAndDriver();
    if (m_eLinkStatus == LinkStatus_Ready)
        StartLink();
    if (m_eLinkStatus == LinkStatus_Running)
        ConnectToLink();
    // Supervision begins only with a link that has worked. One that fails during Init is left
    // alone by KeepLinkRunning until another Init succeeds.
    m_bKeepLink = m_bCommunicationReady;
    m_nLinkRestarts = 0;
    return m_eLinkStatus;
}

void CHTCDezeDozuClient::ConnectToLink() {
    LogMessage(0, "Bluetooth Link communication initialize.\n");
    const double flStart = GetSecondsSinceStart();
    m_bCommunicationReady = InitLinkToService(m_sWorkingFolder);
    LogMessage(0, "Bluetooth Link communication initialize (%s) (%.2f seconds)\n",
               m_bCommunicationReady ? "Success" : "Failed", GetSecondsSinceStart() - flStart);
    if (!m_bCommunicationReady) {
        StopLink();
        // Set after StopLink, which resets the status to LinkStatus_None and would otherwise wipe
        // out the reason for the failure.
        m_eLinkStatus = LinkStatus_CommunicationFailed;
    }
}

// Returns true when there is nothing to do: the link runs, is not supervised, or is already being
// restarted further up the call stack. After a restart the result tells whether communication is
// up again. A failed restart leaves m_bKeepLink set, so the next call tries again until the limit
// is reached.
bool CHTCDezeDozuClient::KeepLinkRunning() {
    // Starting the link again runs operations of its own, which come here too.
    if (!m_bKeepLink || m_bRestartingLink || (m_pLinkProcess && m_pLinkProcess->IsRunning()))
        return true;
    if (m_nLinkRestarts == k_nMostLinkRestarts) {
        LogMessage(3, "Bluetooth Link has stopped too often to be started again.\n");
        m_bKeepLink = false;
        return false;
    }
    LogMessage(2, "Bluetooth Link has stopped.\n");
    m_bRestartingLink = true;
    // The pipes and the initialized mark belong to the process that has ended. They are dropped
    // before the new one starts, so that ConnectToLink sets up communication from nothing.
    m_firstGenerationPipe.reset();
    CloseSecondGenerationPipes();
    m_nInitialized.store(0);
    m_bCommunicationReady = false;
    StartLink();
    if (m_eLinkStatus == LinkStatus_Running)
        ConnectToLink();
    m_bRestartingLink = false;
    LogMessage(0, "Bluetooth Link had stopped: started it again, %d of %d times\n",
               ++m_nLinkRestarts, k_nMostLinkRestarts);
    return m_bCommunicationReady;
}

void CHTCDezeDozuClient::LocateLinkProgram() {
    OSVersionInfo_t version;
    GetOSVersionInfo(version);
    // This system's builds are all past the first that takes the newer driver, so the generation
    // alone decides.
    m_bNewerDriverApplies = version.eVersionCode >= WindowsVersion_10;
    // Without a tools folder nothing is run: a relative path would reach whatever the current
    // folder holds.
    const std::string sTools = FindFileInParentFolders(GetExecutablePath(), k_svToolsFolder);
    m_sWorkingFolder =
        sTools.empty() ? std::string() : JoinPath(sTools, os::MapPlatformName(k_svProgramFolder));
    const auto inFolder = [&](std::string_view svName) {
        return m_sWorkingFolder.empty() ? std::string()
                                        : JoinPath(m_sWorkingFolder, os::MapPlatformName(svName));
    };
    // With no working folder each of these paths is empty, and CheckLinkAndDriver then stops at
    // LinkStatus_ProgramNotFound before anything is run.
    m_sProgramPath = inFolder(k_svLinkProgram);
    m_sStatusFilePath = inFolder(k_svStatusFile);
    m_sDriverLogPath = inFolder(k_svDriverLogFile);
    m_sDriverInstallerPath =
        inFolder(m_bNewerDriverApplies ? k_svDriverInstaller : k_svLegacyDriverInstaller);
    m_sDriverVersionFilePath = inFolder(k_svDriverVersionFile);
}

// Needs m_pLinkProcess, which Init creates, and flags from an earlier CheckLinkAndDriver that make
// the link usable. The result is left in m_eLinkStatus: LinkStatus_Running or the reason why not.
void CHTCDezeDozuClient::StartLink() {
    LogMessage(0, "Starting Bluetooth Link: %s\n", m_sProgramPath.c_str());
    static_cast<void>(os::RemoveFile(m_sDriverLogPath));
    const double flStart = GetSecondsSinceStart();
    if (m_pLinkProcess->Start(m_sProgramPath, {std::string(k_svStartSwitch)}, m_sWorkingFolder)) {
        while (!m_pLinkProcess->IsRunning() &&
               GetSecondsSinceStart() - flStart < k_flStartWaitSeconds)
            ThreadSleep(k_nProcessPollMs);
    }
    // A live process is not enough: the link program's own answer decides. It is asked even when
    // Start failed or the wait of three seconds ran out.
    QueryLinkStatus();
    if (m_eLinkStatus != LinkStatus_Running) {
        LogMessage(3, "Bluetooth Link was not able to start. (Status: %d, Error %s)\n",
                   m_eLinkStatus, m_pLinkProcess->GetError().c_str());
        m_pLinkProcess->Close();
    }
}

// Runs the checks from the most basic to the most specific and stops at the first that fails,
// leaving its reason in m_eLinkStatus. The flags start as false and are set as the checks pass, so
// after an early return they show how far it got. Only a driver that is new enough ends in
// LinkStatus_Ready.
void CHTCDezeDozuClient::CheckLinkAndDriver() {
    m_eLinkStatus = LinkStatus_None;
    m_bLinkBoxConnected = false;
    m_bDriverInstalled = false;
    m_bDriverOutdated = false;
    if (m_sProgramPath.empty() || !IsExistingFile(m_sProgramPath)) {
        LogMessage(0, "Bluetooth Link not found: %s\n",
                   m_sProgramPath.empty() ? ProgramName().c_str() : m_sProgramPath.c_str());
        m_eLinkStatus = LinkStatus_ProgramNotFound;
        return;
    }
    std::string sVersion;
    std::string sError;
    if (!RunAndCaptureOutput(m_sProgramPath, m_sWorkingFolder, {std::string(k_svVersionSwitch)},
                             k_nQueryTimeoutMs, &sVersion, &sError)) {
        LogMessage(3, "Execute '%s %s' failed (%s)\n", m_sProgramPath.c_str(),
                   k_svVersionSwitch.data(), sError.c_str());
        m_eLinkStatus = LinkStatus_ExecuteFailed;
        return;
    }
    TrimLineEnd(sVersion);
    LogMessage(0, "Bluetooth Link Version: %s\n", sVersion.c_str());
    const auto programVersion = ParseLinkVersion(sVersion);
    if (!programVersion || IsZero(*programVersion) ||
        !IsVersionAtLeast(*programVersion, k_minimumLinkProgramVersion)) {
        m_eLinkStatus = LinkStatus_VersionUnsupported;
        return;
    }
    // The answer to the next command comes in this file, not in the program's output. Removing the
    // old file first keeps a run that writes nothing from passing off an earlier answer as its
    // own.
    static_cast<void>(os::RemoveFile(m_sDriverVersionFilePath));
    if (const int nError =
            RunAndWait(m_sProgramPath, {std::string(k_svDriverVersionSwitch)}, false)) {
        LogMessage(3, "Execute '%s %s' failed (Error:%d)\n", m_sProgramPath.c_str(),
                   k_svDriverVersionSwitch.data(), nError);
        m_eLinkStatus = LinkStatus_ExecuteFailed;
        return;
    }
    const auto driverText = ReadFileLimited(m_sDriverVersionFilePath, k_ulMaxSmallFileBytes);
    if (!driverText) {
        LogMessage(3, "Can not open file to determine Bluetooth driver version (%s)\n",
                   m_sDriverVersionFilePath.c_str());
        m_eLinkStatus = LinkStatus_DriverVersionUnreadable;
        return;
    }
    if (strcasecmp(driverText->c_str(), k_svLinkBoxNotConnected.data()) == 0) {
        LogMessage(3, "Linkbox Not Connected\n");
        m_eLinkStatus = LinkStatus_LinkBoxNotConnected;
        return;
    }
    m_bLinkBoxConnected = true;
    LogMessage(0, "Driver version: %s\n", driverText->c_str());
    const auto driverVersion = ParseLinkVersion(*driverText);
    if (!driverVersion) {
        m_eLinkStatus = LinkStatus_DriverVersionInvalid;
        return;
    }
    if (IsZero(*driverVersion)) {
        m_eLinkStatus = LinkStatus_DriverNotInstalled;
        return;
    }
    // From here the driver counts as installed even if it proves too old; m_bDriverOutdated then
    // keeps the link unusable and lets InstallDriver go ahead.
    m_bDriverInstalled = true;
    const LinkVersion_t& required =
        m_bNewerDriverApplies ? k_minimumDriverVersion : k_minimumLegacyDriverVersion;
    if (IsVersionAtLeast(*driverVersion, required)) {
        m_eLinkStatus = LinkStatus_Ready;
        return;
    }
    m_bDriverOutdated = true;
    LogMessage(0, "Driver version is %d.%d.%d.%d but should be %d.%d.%d.%d\n",
               driverVersion->unMajor, driverVersion->unMinor, driverVersion->unBuild,
               driverVersion->unRevision, required.unMajor, required.unMinor, required.unBuild,
               required.unRevision);
    m_eLinkStatus = LinkStatus_DriverOutdated;
}

// Rests on the flags of the last CheckLinkAndDriver, not on m_eLinkStatus. It therefore still
// holds after the process has stopped, when KeepLinkRunning needs the start and the status query
// to work.
bool CHTCDezeDozuClient::IsLinkUsable() const {
    return m_bLinkBoxConnected && m_bDriverInstalled && !m_bDriverOutdated;
}

// Leaves m_eLinkStatus untouched when the link is not usable, so the reason found by
// CheckLinkAndDriver survives. As with the driver version, the old answer file is removed before
// the program is asked.
void CHTCDezeDozuClient::QueryLinkStatus() {
    if (!IsLinkUsable())
        return;
    static_cast<void>(os::RemoveFile(m_sStatusFilePath));
    if (const int nError = RunAndWait(m_sProgramPath, {std::string(k_svStatusSwitch)}, false)) {
        LogMessage(3, "Execute '%s %s' failed (Error:%d)\n", m_sProgramPath.c_str(),
                   k_svStatusSwitch.data(), nError);
        m_eLinkStatus = LinkStatus_ExecuteFailed;
        return;
    }
    const auto text = ReadFileLimited(m_sStatusFilePath, k_ulMaxSmallFileBytes);
    if (!text) {
        LogMessage(3, "Can not open file to determine Bluetooth Link status (%s)\n",
                   m_sStatusFilePath.c_str());
        m_eLinkStatus = LinkStatus_StatusUnreadable;
        return;
    }
    const auto lines = SplitOnSeparator(*text, "\n", true);
    // The status is taken from the second piece of the text. With fewer than two pieces it is
    // empty and matches neither known word, which ends in LinkStatus_Unknown.
    const std::string sStatus = lines.size() > 1 ? lines[1] : std::string();
    if (strcasecmp(sStatus.c_str(), k_svStatusRunning.data()) == 0)
        m_eLinkStatus = LinkStatus_Running;
    else if (sStatus == k_svStatusStopped)
        m_eLinkStatus = LinkStatus_Stopped;
    else {
        LogMessage(3, "Could not determine Bluetooth Link status from %s.\n", sStatus.c_str());
        m_eLinkStatus = LinkStatus_Unknown;
    }
}

void CHTCDezeDozuClient::StopLink() {
    if (!IsLinkUsable())
        return;
    LogMessage(0, "Stopping Bluetooth Link\n");
    if (m_pLinkProcess && m_pLinkProcess->IsRunning()) {
        const double flStart = GetSecondsSinceStart();
        std::string sOutput;
        std::string sError;
        if (RunAndCaptureOutput(m_sProgramPath, m_sWorkingFolder, {std::string(k_svStopSwitch)},
                                k_nQueryTimeoutMs, &sOutput, &sError)) {
            // Accepting the stop request does not mean that the process has ended, so it gets up
            // to two seconds, counted from before the request, to exit by itself. Close follows in
            // either case, also when the request failed.
            while (m_pLinkProcess->IsRunning() &&
                   GetSecondsSinceStart() - flStart < k_flStopWaitSeconds)
                ThreadSleep(k_nProcessPollMs);
        }
        m_pLinkProcess->Close();
        LogMessage(0, "Bluetooth Link shutdown (%.2f seconds)\n", GetSecondsSinceStart() - flStart);
    }
    m_eLinkStatus = LinkStatus_None;
}

void CHTCDezeDozuClient::Shutdown() {
    LogMessage(0, "Bluetooth service shutdown.\n");
    LogMessage(0, "%s:\n", "ShutdownLinkToService");
    Cancel();
    m_firstGenerationPipe.reset();
    CloseSecondGenerationPipes();
    ReplaceCancel(nullptr);
    m_nInitialized.store(0);
    m_bCommunicationReady = false;
    // Cleared before StopLink, so that KeepLinkRunning does not take the intended stop for a
    // failure and start the link again.
    m_bKeepLink = false;
    StopLink();
    WriteLoggerConfig(false);
}

// Runs only with the link box connected and the driver missing or too old; otherwise it returns an
// error without starting the installer. It does not start the link: that takes an Init.
BaseStationWirelessResult_t CHTCDezeDozuClient::InstallDriver() {
    if (!m_bLinkBoxConnected || (m_bDriverInstalled && !m_bDriverOutdated))
        return {BaseStationWireless_Error, 0};
    const std::vector<std::string> arguments =
        SplitOnSeparator(std::string(k_svDriverInstallerArguments), " ", false);
    if (const int nError = RunAndWait(m_sDriverInstallerPath, arguments, true))
        LogMessage(3, "Execute Elevated '%s %s' failed (Error:%d)\n",
                   m_sDriverInstallerPath.c_str(), k_svDriverInstallerArguments.data(), nError);
    // The installer's exit code is only logged. What counts is a fresh check, which also renews
    // the flags that IsLinkUsable reads.
    CheckLinkAndDriver();
    return {m_eLinkStatus == LinkStatus_Ready ? BaseStationWireless_Success
                                              : BaseStationWireless_Error,
            0};
}

void CHTCDezeDozuClient::WriteLoggerConfig(bool bStarting) {
    std::string sText = bStarting ? "3" : "1";
    // The folder from the listener is kept in the member, so PruneServiceLogs and later calls
    // without a listener use the last one known. The folder becomes the second line of the file
    // only when starting.
    if (m_pListener)
        m_sLogFolder = m_pListener->GetLogFolder();
    if (bStarting && !m_sLogFolder.empty())
        sText += "\n" + m_sLogFolder;
    if (!m_sWorkingFolder.empty())
        static_cast<void>(os::ReplaceFile(JoinPath(m_sWorkingFolder, k_svLoggerFile), sText));
    if (bStarting)
        PruneServiceLogs();
}

void CHTCDezeDozuClient::PruneServiceLogs() {
    if (m_sLogFolder.empty())
        return;
    struct ServiceLog_t {
        std::string sPath;
        uint64_t ulSize;
        int64_t nLastWriteTime;
    };
    std::vector<ServiceLog_t> logs;
    uint64_t ulTotal = 0;
    for (CDirIterator entry(m_sLogFolder, k_svServiceLogPattern); entry.Next();) {
        if (entry.IsDirectory())
            continue;
        logs.push_back(
            {JoinPath(m_sLogFolder, entry.GetName()), entry.GetSize(), entry.GetLastWriteTime()});
        ulTotal += entry.GetSize();
    }
    // Oldest first, as the loop below removes from the front.
    std::stable_sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) {
        return a.nLastWriteTime < b.nLastWriteTime;
    });
    auto oldest = logs.begin();
    // Removes the oldest logs until both limits hold. With 12 logs of 3 MiB (36 MiB), two go to
    // reach 10 files, and two more because 30 and 27 MiB are still over 25; 8 logs with 24 MiB
    // stay. A file that can't be removed keeps its bytes in the total but still counts as passed,
    // so the loop ends.
    for (size_t unLeft = logs.size();
         unLeft > k_unMostServiceLogs || (unLeft > 0 && ulTotal > k_ulMostServiceLogBytes);
         --unLeft, ++oldest) {
        if (os::RemoveFile(oldest->sPath))
            ulTotal -= std::min(ulTotal, oldest->ulSize);
    }
}

} // namespace pylonradio
