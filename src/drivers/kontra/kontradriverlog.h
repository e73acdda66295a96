#pragma once

#include "vrcore/log.h"

#include "tandril/drivercontext.h"

/// The driver's lines in the server's log. Set by the provider's Init, cleared by its Cleanup;
/// lines written while there is no log are dropped. Any thread.
void InitKontraDriverLog(vr::IVRDriverLog* pLog);
void CleanupKontraDriverLog();
/// Formats into 1024 bytes; longer text is cut.
void KontraDriverLogf(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);
