#pragma once

#include "support/headset/headsetpicture.h"
#include "support/system/runningsystem.h"

/// Whether anything but the dark background shows in the middle of an eye's view.
bool ShowsSomethingAhead(const support::HeadsetPicture_t& picture, int nEye);

/// With no scene application, the test's process is an overlay application, and the compositor
/// shows the system's own room.
class EmptyRoom : public support::RunningSystem {
protected:
    void SetUp() override;
    ~EmptyRoom() override;

    [[nodiscard]] bool WaitForSomethingAhead(bool bShown);
};
