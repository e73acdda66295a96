#pragma once

#include "os/display/sdlsubsystems.h"

namespace os {

/// Keeps SDL's video running, without its signal handlers. Uses nest. The thread that makes it
/// pumps its events.
class CVideoSystem {
public:
    CVideoSystem();

    bool HasDesktop() const;

private:
    CSdlSubsystems m_subsystems;
};

} // namespace os
