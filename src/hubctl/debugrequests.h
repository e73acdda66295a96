#pragma once

#include "hubctl/options.h"

// Free-form requests to the driver of a device. Each prints the answer and ends the run.
Outcome SendDebugRequest(const Options_t& options);
Outcome Replay(const Options_t& options);
Outcome SendTrackingDebugMessage(const Options_t& options);
Outcome Rewind(const Options_t& options);

/// For the streaming driver. Without a path, the packets go to the log folder.
std::string MakeStartCaptureRequest(const std::optional<std::string>& sPath);
std::string MakeStopCaptureRequest();

/// For the optical tracking driver.
std::string MakeStartRecordingRequest(const std::string& sOutputPath);
std::string MakeStopRecordingRequest();
