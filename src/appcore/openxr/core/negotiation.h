#pragma once

#include "outside/openxr.h"

/// Prepares the process for OpenXR, and tells the loader how to reach every other function.
XrResult NegotiateWithLoader(const XrNegotiateLoaderInfo* pLoader,
                             XrNegotiateRuntimeRequest* pRequest);

/// Opens the process log under its OpenXR name, unless it is open.
bool StartOpenXRLog();
