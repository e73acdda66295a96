#pragma once

#include <string_view>

namespace os {

/// Asks the kernel each time, which takes some microseconds.
bool IsDebuggerAttached();

/// Ends the process when no debugger is attached.
void BreakIntoDebugger();

/// Writes to standard error, where a debugger shows it.
void WriteDebugOutput(std::string_view svText);

} // namespace os
