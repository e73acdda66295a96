#pragma once

#include <cstdint>
#include <string>

/// Empty when the variable is not set.
std::string GetEnvironmentVariableAsString(const char* pchName);

/// Takes y, yes, true, n, no, false in any case, and numbers. Anything else is the default, with a
/// complaint on standard error.
bool GetEnvironmentVariableAsBool(const char* pchName, bool bDefault);

/// Not safe while other threads read the environment, unless the variable has this value already.
bool SetEnvironmentVariableAsString(const char* pchName, const std::string& sValue);

inline constexpr char k_pchServerAppKey[] = "tandril.component.trackhub";

/// Whether LUMETRA_APPKEY is the server's own key, which a program that it started may inherit.
bool IsServerAppKey();

/// Whether the store client streams this program to another machine.
bool IsQuarnStreamingActive();

bool IsDebuggerAttached();

/// The system's text for an errno value, with the value in parentheses.
std::string GetSystemErrorString(int nError);
