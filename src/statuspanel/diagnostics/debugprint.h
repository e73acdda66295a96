#pragma once

/// Debug lines of the HID device wrapper: formatted into at most 2,047 characters and written
/// to standard error, where a debugger's console shows them, and to standard output.
void DebugPrintf(const char* pchFormat, ...) __attribute__((format(printf, 1, 2)));

/// Writes the text as DebugPrintf does.
void DebugOutput(const char* pchText);
