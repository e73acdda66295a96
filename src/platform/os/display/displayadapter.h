#pragma once

#include <optional>
#include <string>

namespace os {

struct DisplayAdapter_t {
    std::string sDescription;   ///< The kernel driver and the PCI id: "amdgpu 1002:73BF".
    std::string sDriverVersion; ///< The kernel's own, for a driver that is part of it.
};

/// The first graphics card that has a display connected; nothing when none has.
std::optional<DisplayAdapter_t> FindDisplayAdapter();

} // namespace os
