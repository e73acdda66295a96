#include "deskview/x11/desktopentries.h"

#include "os/environment.h"
#include "os/folders.h"
#include "vrcore/files.h"

#include <filesystem>
#include <sstream>

namespace {

std::vector<std::string> GetDataFolders() {
    std::vector<std::string> folders;
    if (std::string sHome = os::GetDataFolder(); !sHome.empty())
        folders.push_back(std::move(sHome));
    std::string sSystem = os::GetVariable("XDG_DATA_DIRS");
    if (sSystem.empty())
        sSystem = "/usr/local/share:/usr/share";
    std::istringstream list(sSystem);
    for (std::string sFolder; std::getline(list, sFolder, ':');) {
        if (sFolder.starts_with('/'))
            folders.push_back(std::move(sFolder));
    }
    return folders;
}

std::string_view FileNameOf(std::string_view svPath) {
    const size_t nSlash = svPath.rfind('/');
    return nSlash == std::string_view::npos ? svPath : svPath.substr(nSlash + 1);
}

} // namespace

CDesktopEntries::CDesktopEntries() {
    for (const std::string& sFolder : GetDataFolders())
        ReadFolder(sFolder + "/applications");
}

void CDesktopEntries::ReadFolder(const std::string& sFolder) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(sFolder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().extension() == ".desktop" && it->is_regular_file(error))
            ReadEntry(it->path().string());
    }
}

void CDesktopEntries::ReadEntry(const std::string& sPath) {
    std::istringstream text(ReadTextFile(sPath));
    bool bInMainGroup = false;
    std::string sName;
    std::string sExec;
    std::string sTryExec;
    for (std::string sLine; std::getline(text, sLine);) {
        if (sLine.starts_with('[')) {
            bInMainGroup = sLine.starts_with("[Desktop Entry]");
            continue;
        }
        if (!bInMainGroup)
            continue;
        const size_t nEquals = sLine.find('=');
        if (nEquals == std::string::npos)
            continue;
        std::string_view svKey = std::string_view(sLine).substr(0, nEquals);
        while (svKey.ends_with(' '))
            svKey.remove_suffix(1);
        std::string_view svValue = std::string_view(sLine).substr(nEquals + 1);
        while (svValue.starts_with(' '))
            svValue.remove_prefix(1);
        if (svKey == "Name")
            sName = svValue;
        else if (svKey == "Exec")
            sExec = svValue;
        else if (svKey == "TryExec")
            sTryExec = svValue;
    }
    const std::string sProgram = sTryExec.empty() ? GetProgramOfExec(sExec) : sTryExec;
    if (!sName.empty() && !sProgram.empty())
        m_namesByProgram.emplace(sProgram, sName);
}

std::string CDesktopEntries::GetProgramOfExec(std::string_view svExec) {
    while (svExec.starts_with(' '))
        svExec.remove_prefix(1);
    if (svExec.starts_with('"')) {
        const size_t nClose = svExec.find('"', 1);
        return std::string(
            svExec.substr(1, nClose == std::string_view::npos ? nClose : nClose - 1));
    }
    return std::string(svExec.substr(0, svExec.find(' ')));
}

std::string CDesktopEntries::FindProductName(std::string_view svExecutablePath) const {
    for (const std::string_view svProgram : {svExecutablePath, FileNameOf(svExecutablePath)}) {
        if (const auto it = m_namesByProgram.find(std::string(svProgram));
            it != m_namesByProgram.end())
            return it->second;
    }
    return {};
}
