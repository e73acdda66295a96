#pragma once

#include <string_view>

/// Whether `sName` is `sPrefix` (in any case) followed by the number `nVersion`, as
/// "IVRControllerComponent_001" is version 1 of "IVRControllerComponent_".
bool IsVersionedInterfaceName(std::string_view sName, std::string_view sPrefix, int nVersion);
