#pragma once

#include "tethra/driver_tethra/link/cvariabletransport.h"

#include <cstring>
#include <optional>
#include <string>

/// The received value whole, when it has at least its size in bytes.
template <class T>
std::optional<T> ReadFixed(CVariableTransport& values, ValueTransportID unId) {
    T value{};
    if (values.GetVariable(unId, &value, sizeof(value)) < static_cast<int32_t>(sizeof(value)))
        return std::nullopt;
    return value;
}

/// The received text, which may end in its terminator or lack it; false when there is none.
inline bool ReadText(CVariableTransport& values, ValueTransportID unId, std::string& sText) {
    if (values.GetVariableString(unId, sText) < 0)
        return false;
    sText.resize(std::strlen(sText.c_str()));
    return true;
}
