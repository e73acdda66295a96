#pragma once

#include "support/privatefolders.h"

#include <filesystem>
#include <string>

namespace support {

/// A program of the runtime that runs with the administrator's rights, as a script that ends with
/// the code the test gives, behind the elevation prompt's stand-in as "pkexec" in PATH, which the
/// test has confirm or decline.
class CElevatedProgram {
public:
    /// The program lies in the runtime's program folder under that name.
    CElevatedProgram(CPrivateFolders& folders, const std::string& sName,
                     const std::string& sScriptBody = {})
        : m_folders(folders), m_sProgram(folders.TempPath("runtime/bin/linux64/" + sName)) {
        namespace fs = std::filesystem;
        fs::create_directories(folders.TempPath("path"));
        fs::remove(folders.TempPath("path/pkexec"));
        fs::create_symlink(BuildPath("testbin/elevate"), folders.TempPath("path/pkexec"));
        folders.SetVariable("PATH", folders.TempPath("path") + ":" + getenv("PATH"));
        folders.SetVariable("ELEVATE_RECORD", folders.TempPath("elevated"));
        folders.SetVariable("ELEVATE_DECLINE", folders.TempPath("decline"));
        fs::create_directories(fs::path(m_sProgram).parent_path());
        WriteFile(m_sProgram, "#!/bin/sh\n" + sScriptBody + "exit $(cat \"" +
                                  folders.TempPath("exitcode") + "\")\n");
        fs::permissions(m_sProgram, fs::perms::owner_all);
        folders.SetVariable("VR_OVERRIDE", folders.TempPath("runtime"));
    }

    const std::string& Path() const { return m_sProgram; }

    /// How the next runs go: declined by the person, or run to that exit code.
    void Answer(bool bDeclined, const char* pchExitCode) {
        if (bDeclined)
            WriteFile(m_folders.TempPath("decline"), "");
        else
            std::filesystem::remove(m_folders.TempPath("decline"));
        WriteFile(m_folders.TempPath("exitcode"), pchExitCode);
    }

    /// Each request to the prompt: the program and its arguments on one line each, then "--".
    std::string Requests() const { return ReadFile(m_folders.TempPath("elevated")); }

private:
    CPrivateFolders& m_folders;
    std::string m_sProgram;
};

} // namespace support
