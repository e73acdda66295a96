// The link program's stand-in: one command line per run, as the radio library gives it.

#include "dezedozu/settings/linksettings.h"
#include "linkserver.h"

#include "pylonradio/protocol/linkprogram.h"

#include "os/files.h"
#include "os/process.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace dezedozu;
namespace link = pylonradio;

std::string InFolder(const std::string& sFolder, std::string_view svName) {
    return JoinPath(sFolder, svName);
}

/// The running link's process id, 0 when none runs: a process of this program started with
/// "-start", seen from the moment it was started, before it serves anything.
uint32_t RunningLink() {
    // The name narrows the search and the full path decides: a program of the same file name in
    // another folder is not taken for this link.
    const std::string sProgram = os::GetExecutablePath();
    // Without a slash in the path, npos + 1 wraps to 0 and the whole text serves as the name.
    const std::string sName = sProgram.substr(sProgram.find_last_of('/') + 1);
    for (const uint32_t unProcess : os::FindProcessesByName(sName)) {
        const auto arguments = os::GetProcessArguments(unProcess);
        // The size test has to come before arguments[1] is read, since a process may yield fewer
        // than two arguments.
        if (unProcess != os::GetCurrentProcessId() && arguments.size() > 1 &&
            arguments[1] == link::k_svStartSwitch &&
            os::GetProcessExecutablePath(unProcess) == sProgram)
            return unProcess;
    }
    return 0;
}

int WriteDriverVersion(const std::string& sFolder, const LinkSettings_t& settings) {
    // An unplugged link box is told through the file's text, not through the exit code, which
    // reports just whether the file was written.
    const std::string sText =
        settings.bLinkBox ? settings.sDriverVersion : std::string(link::k_svLinkBoxNotConnected);
    return os::ReplaceFile(InFolder(sFolder, link::k_svDriverVersionFile), sText) ? 0 : 1;
}

int WriteStatus(const std::string& sFolder, const LinkSettings_t& settings) {
    const bool bRunning = RunningLink() != 0;
    // The process decides before the settings do: with sStatus "Updating" the file says "Updating"
    // while a link runs, but the stopped text once none does. An empty sStatus falls back to the
    // running text.
    const std::string sStatus = !bRunning                  ? std::string(link::k_svStatusStopped)
                                : settings.sStatus.empty() ? std::string(link::k_svStatusRunning)
                                                           : settings.sStatus;
    return os::ReplaceFile(InFolder(sFolder, link::k_svStatusFile),
                           "Bluetooth Link status\n" + sStatus + "\n")
               ? 0
               : 1;
}

int Stop() {
    // The signal is sent without waiting for the link to end, and the run reports success even
    // when no link was found.
    if (const uint32_t unProcess = RunningLink())
        kill(static_cast<pid_t>(unProcess), SIGTERM);
    std::printf("Stopping\n");
    return 0;
}

/// Where the logger file asks the link to log: its level on the first line, then the host's log
/// folder. Empty while the level is below 3 or no folder is named.
std::string ServiceLogPath(const std::string& sFolder) {
    const auto text =
        os::ReadFile(InFolder(sFolder, link::k_svLoggerFile), os::k_ulMaxSmallFileBytes);
    if (!text)
        return {};
    const size_t unLineEnd = text->find('\n');
    // "3\n/tmp/logs" passes with level 3 and folder "/tmp/logs"; atoi stops at the line end and
    // yields 0 for text without a number, which counts as logging off.
    if (unLineEnd == std::string::npos || std::atoi(text->c_str()) < 3)
        return {};
    const std::string sLogFolder = text->substr(unLineEnd + 1);
    if (sLogFolder.empty())
        return {};
    return InFolder(sLogFolder,
                    "BTManagerService_" + std::to_string(os::GetCurrentProcessId()) + ".txt");
}

int Start(const std::string& sFolder, const LinkSettings_t& settings) {
    // This exit comes before the driver log is written, so a link set to stop leaves the log of an
    // earlier run as it was.
    if (settings.sStatus == link::k_svStatusStopped)
        return 1;
    const std::string sSecond = settings.bBadDriverLog ? "00A0C9654321" : k_pchLinkBoxAddress;
    const std::string sDriverLog =
        std::string("Link box driver log\n") + k_pchLinkBoxAddress + "\nOpened\n" + sSecond + "\n";
    // The driver log is put in place before ServeLink runs, and a failure to write it keeps the
    // link from serving at all.
    if (!os::ReplaceFile(InFolder(sFolder, link::k_svDriverLogFile), sDriverLog))
        return 1;
    return ServeLink(sFolder, settings, ServiceLogPath(sFolder));
}

} // namespace

int main(int argc, char** argv) {
    const std::string sFolder = ProgramFolder();
    const LinkSettings_t settings = LoadSettings(sFolder);
    // Without an argument argv[1] is null, from which no string_view may be built, so an empty one
    // stands in.
    const std::string_view svSwitch = argc > 1 ? argv[1] : "";
    if (svSwitch == link::k_svVersionSwitch) {
        std::printf("%s\r\n", settings.sVersion.c_str());
        return 0;
    }
    if (svSwitch == link::k_svDriverVersionSwitch)
        return WriteDriverVersion(sFolder, settings);
    if (svSwitch == link::k_svStatusSwitch)
        return WriteStatus(sFolder, settings);
    if (svSwitch == link::k_svStopSwitch)
        return Stop();
    if (svSwitch == link::k_svStartSwitch)
        return Start(sFolder, settings);
    // A string_view promises no closing zero byte, so its length goes along as the precision.
    std::fprintf(stderr, "dezedozu: unknown command line '%.*s'\n",
                 static_cast<int>(svSwitch.size()), svSwitch.data());
    return 2;
}
