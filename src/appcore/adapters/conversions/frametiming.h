#pragma once

#include "tandril/legacy/scenemixerrecords.h"

// Each fills as much of the caller's record as its `unSize` says, and leaves that field alone.
namespace vr::adapters {

bool CopyFrameTimingRecord_026(FrameTiming_t* pTiming, uint32_t unFramesAgo);

/// Whether any record was filled.
bool CopyFrameTimingRecords_026(FrameTiming_t* pTimings, uint32_t unCount);

bool CopyFrameTimingRecord_016(FrameTiming_016_t* pTiming, uint32_t unFramesAgo);
bool CopyFrameTimingRecord_015(FrameTiming_015_t* pTiming, uint32_t unFramesAgo);

/// A record too small for anything is no failure in these versions.
bool CopyFrameTimingRecord_010(FrameTiming_010_t* pTiming, uint32_t unFramesAgo);

/// All zero when there is no such frame.
FrameTiming_004_t CopyFrameTimingRecord_004(uint32_t unFramesAgo);

} // namespace vr::adapters
