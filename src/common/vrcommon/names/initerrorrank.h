#pragma once

#include "tandril/initerror.h"

/// Keeps the most telling of the errors that several drivers gave: `eError` replaces
/// `*peWorstError` when it ranks above `*pnWorstRank`. Does nothing when either pointer is null.
void UpdateWorstInitError(vr::EVRInitError* peWorstError, int32_t* pnWorstRank,
                          vr::EVRInitError eError);
