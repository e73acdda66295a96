#pragma once

#include <QString>

#include <cstdint>

/// Starts the wireless firmware update of the second-generation station at that radio address,
/// with the firmware that the manifest names for its hardware id, as the firmware wizard runs it:
/// one at a time, ended with the controller once the station answered. While another one runs,
/// the user is told so and nothing starts. True when the controller took the request.
bool StartBaseStationUpdate(uint64_t nHardwareId, const QString& strAddress);
