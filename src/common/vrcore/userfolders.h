#pragma once

#include "tandril/initerror.h"

#include <optional>
#include <string>

/// A folder that every process of the system writes to, and that cannot be written.
struct FolderProblem_t {
    vr::EVRInitError eError; ///< What a process that cannot start for it exits with.
    std::string sMessage;    ///< One line for people, which says what to do.
};

/// Makes the run, config and log folders where they are missing, and tries to write a file in
/// each. Nothing when all of them can be written.
std::optional<FolderProblem_t> CheckUserFolders();

/// For a program's start: a problem goes to standard error as "PROGRAM: LINE", and its error is
/// what the program exits with.
std::optional<vr::EVRInitError> ReportUserFolderProblem(const char* pchProgram);

/// The same check for one more folder, such as the one that a picture is saved to.
std::optional<std::string> CheckWritableFolder(const std::string& sFolder, const char* pchName,
                                               const char* pchRemedy);
