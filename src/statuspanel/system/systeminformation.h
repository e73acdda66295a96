#pragma once

#include "vrcommon/hostsystem/displayinfo.h"

#include <cstdint>
#include <span>
#include <string>

// Host facts for statistics, the system report and the performance graph. The texts are copied
// into the caller's buffer, cut to fit, and always end with a terminator.

/// The processor's brand text without leading blanks; "Unknown" when it has none.
void GetCPUBrandString(std::span<char> buffer);

/// The graphics card that drives a display; "Unknown" when none does.
void GetPrimaryDisplayAdapterName(std::span<char> buffer);

/// The logical processors that are online.
int GetProcessorCount();

/// Whether the machine runs on a battery of its own when unplugged, by the power supplies below
/// GetSystemPath("/sys/class/power_supply"). A mouse's or a controller's battery does not count.
bool HasSystemBattery();

/// "<width>x<height> @ (<left>, <top>)".
std::string RectToText(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom);

/// Writes each display, and the card that drives it, to the process log.
void LogDisplays(const CDisplayInfo& displays);
