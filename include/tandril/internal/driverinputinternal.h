#pragma once

namespace vr {

/// Marks a driver's input object as the runtime's own; it has no operations.
class IVRDriverInputInternal {
protected:
    ~IVRDriverInputInternal() = default;
};

inline constexpr char IVRDriverInputInternal_Version[] = "IVRDriverInputInternal_XXX";

} // namespace vr
