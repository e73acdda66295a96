/*
 * Registers the program with the user's desktop as the handler for two link schemes and one file
 * type. The schemes are registered through helpers, and a failure there is logged without stopping
 * the rest. The file type takes two pairs of steps, each writing a file into the user's data
 * folder and then running the desktop tool that acts on it. A tool runs only if its file was
 * written.
 */
#include "statuspanel/core/desktopintegration.h"

#include "os/files.h"
#include "os/folders.h"
#include "os/process.h"
#include "os/urlscheme.h"
#include "vrcore/linkhandler.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"

namespace {

constexpr const char* k_pchManifestType = "application/x-vrmanifest";
constexpr const char* k_pchSchemeType = "x-scheme-handler/statuspanel";

// Creates the folder if needed, then replaces the file. False means that the failure is already
// logged and that the tool reading the file should not be run.
bool WriteFileInFolder(const std::string& sFolder, const std::string& sName,
                       const std::string& sContent) {
    if (const os::CStatus made = os::CreateFolders(sFolder); !made) {
        LogInfo("[System] Unable to make %s: %s\n", sFolder.c_str(), made.Error().Text().c_str());
        return false;
    }
    if (const os::CStatus written = os::ReplaceFile(sFolder + "/" + sName, sContent); !written) {
        LogInfo("[System] Unable to write %s/%s: %s\n", sFolder.c_str(), sName.c_str(),
                written.Error().Text().c_str());
        return false;
    }
    return true;
}

// Longest wait for one desktop tool, so that a hanging one delays the caller by five seconds and
// no more.
constexpr std::chrono::seconds k_toolPatience{5};

/// Runs a desktop tool to its end, so that what it writes is there when the next one reads it.
void RunDesktopTool(std::vector<std::string> arguments) {
    // Copied before the list is moved into the spawn call, since both log lines below still need
    // the name. The list must not be empty.
    const std::string sTool = arguments.front();
    auto tool = os::CProcess::Spawn({.arguments = std::move(arguments), .bDetached = true});
    if (!tool) {
        LogInfo("[System] Unable to run %s: %s\n", sTool.c_str(), tool.Error().Text().c_str());
        return;
    }
    if (!tool->WaitForExit(k_toolPatience))
        LogInfo("[System] %s did not finish\n", sTool.c_str());
}

} // namespace

// Declaring the type a subclass of JSON lets programs that open JSON files be offered for
// manifests too.
std::string MakeVRManifestMimePackage() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           std::string(k_pchManifestType) +
           "\">\n"
           "    <comment>Application manifest</comment>\n"
           "    <sub-class-of type=\"application/json\"/>\n"
           "    <glob pattern=\"*.vrmanifest\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// The path is quoted in Exec so that spaces in it don't split it, while TryExec takes it bare. %u
// passes a single link or file, and NoDisplay keeps the entry out of the application menus.
std::string MakeStatusPanelDesktopEntry(const std::string& sProgram) {
    return "[Desktop Entry]\nType=Application\nName=Lumetra Status\nIcon=" +
           std::string(k_pchStatusPanelDesktopId) + "\nTryExec=" + sProgram + "\nExec=\"" +
           sProgram + "\" %u\nNoDisplay=true\nMimeType=" + k_pchSchemeType + ";" +
           k_pchManifestType + ";\n";
}

void RegisterVRManifestFileType(const std::string& sProgram) {
    if (const os::CStatus registered =
            os::RegisterUrlScheme("statuspanel", "Lumetra Status", sProgram);
        !registered)
        LogInfo("[System] Unable to register the statuspanel scheme: %s\n",
                registered.Error().Text().c_str());
    // The menus' overlay viewer and web console are "lumetra://" links, which the runtime's
    // start-up helper registers as it starts a system: one started from here never runs it.
    if (const os::CStatus registered = RegisterLinkHandler(StripFilename(sProgram)); !registered)
        LogInfo("[System] Unable to register the lumetra scheme: %s\n",
                registered.Error().Text().c_str());
    const std::string sData = os::GetDataFolder();
    // A quote in the path would end the quoted Exec value early, and a newline would start a new
    // line of the entry. With such a path, or no data folder, only the schemes are registered.
    if (sData.empty() || sProgram.find_first_of("\"\n") != std::string::npos)
        return;
    const std::string sEntry = std::string(k_pchStatusPanelDesktopId) + ".desktop";
    if (WriteFileInFolder(sData + "/mime/packages", "lumetra-vrmanifest.xml",
                          MakeVRManifestMimePackage()))
        RunDesktopTool({"update-mime-database", sData + "/mime"});
    // The entry has to be on disk first, because xdg-mime is given just its file name, not its
    // path.
    if (WriteFileInFolder(sData + "/applications", sEntry, MakeStatusPanelDesktopEntry(sProgram)))
        RunDesktopTool({"xdg-mime", "default", sEntry, k_pchManifestType});
}
