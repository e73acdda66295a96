#pragma once

#include <cstdint>

namespace vr {

/// The state of the scene application that the compositor and the server share.
class IVRApplicationsInternal {
public:
    /// Returns whether that changed anything. Only the low four bits of `unFlags` are used.
    virtual bool SetSceneApplicationFlags(uint8_t ucValue, uint32_t unFlags) = 0;
    virtual bool IsQuittingApplication(uint32_t unPid) = 0;
    /// Whether a scene application runs or is on its way.
    virtual bool IsApplicationTransitionPending() = 0;
    virtual uint8_t GetSceneApplicationFlagByte() = 0;

protected:
    ~IVRApplicationsInternal() = default;
};

inline constexpr char IVRApplicationsInternal_Version[] = "IVRApplicationsInternal_XXX";

} // namespace vr
