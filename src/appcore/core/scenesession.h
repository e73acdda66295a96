#pragma once

#include "tandril/applicationenums.h"

#include <optional>

/// A scene application draws what the headset shows, and on a busy machine the kernel shares the
/// processors between sessions before it looks at any thread: each busy session elsewhere would
/// weigh as much as the application's whole one, its software GPU's threads among them. While it
/// is a scene application, a process that leads a session of its own, as one that the runtime
/// starts does, has that session favoured over the machine's others as much as the compositor's;
/// the favour goes back to what the session had once it is none, and with this object.
class CSceneSessionFavour {
public:
    CSceneSessionFavour() = default;
    CSceneSessionFavour(const CSceneSessionFavour&) = delete;
    CSceneSessionFavour& operator=(const CSceneSessionFavour&) = delete;
    ~CSceneSessionFavour() { Withdraw(); }

    /// Favours the session for a scene application's type, and gives the favour back for another.
    void Follow(vr::EVRApplicationType eType);
    void Withdraw();

private:
    void Favour();

    /// What the session had before it was favoured, while it is.
    std::optional<int> m_nOwnNiceness;
};
