#pragma once

#include "hubctl/options.h"

Outcome WaitForPose(const Options_t& options);
Outcome WaitForQuit(const Options_t& options);

// These run until the process is ended.
Outcome PollPoses(const Options_t& options);
Outcome MeasurePoseRate(const Options_t& options);
Outcome PollControllers(const Options_t& options);
Outcome SpamHaptics(const Options_t& options);
Outcome PollHmdPresent(const Options_t& options);

/// One line: the number, the position, and the angles about x, y and z in radians.
void PrintPoseLine(uint32_t unNumber, const vr::HmdMatrix34_t& pose);
