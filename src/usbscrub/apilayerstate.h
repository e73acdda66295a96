#pragma once

#include <string>

// The OpenXR loader has no switch in a layer's manifest, so an implicit layer is switched off by
// moving its manifest from the loader's "implicit.d" folder to the sibling "implicit.d.disabled",
// which the loader does not read, and on by moving it back. A layer changes in the folder it was
// found in: the machine's folders are searched first, then the user's.

/// False, after an error line in the log, when no manifest names the layer or none could be moved.
bool SetApiLayerState(const std::string& sLayerName, bool bEnable);
