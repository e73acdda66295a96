#pragma once

#include "support/gpu/virtualdesktop.h"
#include "support/waitfor.h"

namespace support {

/// The simulated headset's whole panel: the left eye's half, then the right one's.
struct HeadsetPicture_t : Picture_t {
    // Both are 0 for the output "window".
    uint64_t ulVsync = 0;  ///< The vsync at which it came onto the panel.
    uint64_t ulNumber = 0; ///< How many pictures were presented up to this one.

    /// The pixel at a point of an eye's half, from 0 to 1 with the origin at the top left.
    Rgba_t AtEye(int nEye, float flU = 0.5f, float flV = 0.5f) const;
};

/// What the headset shows now, whichever output is chosen; nothing before the first present,
/// or when the panel's stand-in does not answer by the deadline. The output "window" needs the
/// desktop that it is on.
std::optional<HeadsetPicture_t> GetHeadsetPicture(const CVirtualDesktop* pDesktop = nullptr,
                                                  os::CDeadline deadline = k_patience);

/// The first picture that the condition holds for; nothing when the deadline passes.
template <typename Condition>
[[nodiscard]] std::optional<HeadsetPicture_t>
WaitForHeadsetPicture(Condition&& condition, const CVirtualDesktop* pDesktop = nullptr,
                      os::CDeadline deadline = k_patience) {
    std::optional<HeadsetPicture_t> picture;
    const bool bFound = WaitFor(
        [&] { return (picture = GetHeadsetPicture(pDesktop, deadline)) && condition(*picture); },
        deadline);
    return bFound ? picture : std::nullopt;
}

} // namespace support
