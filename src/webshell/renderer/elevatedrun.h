#pragma once

#include <string>
#include <vector>

/// Runs a program with the rights of the machine's administrator, once a person has confirmed
/// that (pkexec), and waits for it without limit. Each argument reaches the program as one, as it
/// stands. Its exit code; -2, after a log line, when it could not be started.
int RunElevatedAndWait(const std::string& sProgram, const std::vector<std::string>& arguments);
