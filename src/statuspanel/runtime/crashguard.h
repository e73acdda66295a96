#pragma once

/// The status app's body: it gets the process's argument count and vector, which Qt may edit.
using StatusPanelBody_t = int (*)(int& nArgc, char** ppArgv);

/// Runs the body under the process's crash handler, unless crash reporting is off; an exception
/// that escapes the body writes a dump and ends the process with exit code 1. Returns the body's
/// result.
int RunWithCrashHandler(StatusPanelBody_t pfnBody, int* pArgc, char*** pArgv);
