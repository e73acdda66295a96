#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace support {

/// The place of a virtual function in its interface's table, counted from 1: all that a plug-in
/// built long ago knows of it.
template <class Function, class Interface>
int PlaceOf(Function Interface::*pfnOperation) {
    return 1 + static_cast<int>(std::bit_cast<std::array<uintptr_t, 2>>(pfnOperation)[0] /
                                sizeof(void*));
}

} // namespace support
