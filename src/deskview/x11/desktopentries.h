#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

/// The names that the user's desktop gives programs, from the desktop entries of the XDG data
/// folders (`$XDG_DATA_HOME`, then `$XDG_DATA_DIRS`, each with "applications"). An entry names
/// its program by `TryExec`, else by the first word of `Exec`; the first folder that has an entry
/// for a program wins.
class CDesktopEntries {
public:
    /// Reads every entry once.
    CDesktopEntries();

    /// The `Name` of the entry whose program is this executable (by full path, else by file
    /// name); empty when none is.
    std::string FindProductName(std::string_view svExecutablePath) const;

    /// The program that an `Exec` value starts: its first word, unquoted. Empty for none.
    static std::string GetProgramOfExec(std::string_view svExec);

private:
    void ReadFolder(const std::string& sFolder);
    void ReadEntry(const std::string& sPath);

    std::unordered_map<std::string, std::string> m_namesByProgram;
};
