#pragma once

#include "os/error.h"

#include <string>
#include <vector>

/// How an elevated program ended: its exit code, or why it could not be started. pkexec ends
/// with 126 when the person declined, and with 127 when they could not confirm.
using ElevatedExit_t = os::CResult<int>;

/// Runs a program with the machine administrator's rights once a person has confirmed that
/// (pkexec, looked up in PATH), and waits for it without limit. Each argument reaches the
/// program as one, as it stands; no shell reads them. A start that failed is logged.
ElevatedExit_t RunElevatedAndWait(const std::string& sProgram,
                                  const std::vector<std::string>& arguments = {});
