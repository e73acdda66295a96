#pragma once

#include "scenemixer/context/watchedswitch.h"
#include "tandril/propertyaccessor.h"

#include <optional>

namespace vr {

/// Centres the play area on the user whenever the headset is put on after being off for a while,
/// while "internal"/"autoCenterPlayArea" is on.
class CAutoCenter {
public:
    /// A headset off for no longer than this is taken to be the same wearing.
    static constexpr double k_flRewearSeconds = 3.0;

    /// Once a frame, on the main thread.
    void RunFrame();

    /// Whether the zero pose is to be reset now, given whether the headset is worn at this time.
    bool Update(bool bWorn, double flNow);

    /// The headset's proximity sensor reads as covered. Input values lie in the device's
    /// container under the component's path.
    static bool IsHeadsetWorn(const CPropertyAccessor& properties, const CPathAccessor& paths);

private:
    CWatchedSwitch m_enabled{"internal", "autoCenterPlayArea"};
    bool m_bWorn = false;
    std::optional<double> m_flLastWorn; ///< Never, until the headset is first worn.
};

} // namespace vr
