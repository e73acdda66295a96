#pragma once

#include "os/process.h"
#include "vrcore/log.h"

/// The path of one of the programs that lie beside the client library.
std::string GetSystemProgramPath(std::string_view svName);

/// Starts options.arguments in the program's own folder, to live on by itself. Logs the outcome,
/// a failure under the title and at that level.
bool StartSystemProgram(const char* pchTitle, os::SpawnOptions_t options,
                        ELogLevel eFailureLevel = LogLevel_Info);
