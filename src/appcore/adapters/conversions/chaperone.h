#pragma once

#include "tandril/chaperone.h"
#include "tandril/chaperonesetup.h"

namespace vr::adapters {

/// Version 1's z axis points the other way.
bool GetPlayAreaCorners_001(HmdQuad_t* pCorners);

void ReadBoundsColors_002(HmdColor_t* pColors, int32_t nCount);
bool CommitWorkingCopy_001();
void ReloadChaperoneData_001();

/// Only the extent counts, not where the corners lie.
void SetWorkingPlayAreaRect(const HmdQuad_t* pCorners);

} // namespace vr::adapters
