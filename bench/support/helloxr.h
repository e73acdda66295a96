#pragma once

#include "support/childprocess.h"
#include "support/gpu/picture.h"
#include "support/system/serverconnection.h"

#include <optional>

namespace bench {

/// hello_xr on Vulkan against this system, from the start until its scene is on the panel: cubes
/// with blue faces, drawn with depth into both eyes. Killed with this object.
class CHelloXr {
public:
    /// Throws when its scene does not reach the panel.
    CHelloXr();

    uint32_t Id() const { return m_program.Id(); }
    /// When the panel first showed a picture, of the compositor alone or of the scene
    /// (os::GetTicks).
    int64_t FirstPictureTicks() const { return m_nFirstPictureTicks; }

    /// Tells it to quit, as a user at its console would, and waits until it has.
    void Quit();

private:
    support::CChildProcess m_program;
    int64_t m_nFirstPictureTicks = 0;
};

/// The server, and a client of it that asks for nothing and keeps it from shutting down as idle
/// once no application is left; hello_xr, while it runs, and the compositor that it brings.
class CHelloXrSystem {
public:
    CHelloXrSystem();

    /// Starts hello_xr, or quits the one that runs; then waits for the scene, or the home scene
    /// that follows it, to settle.
    void ToggleApplication();

    /// Once hello_xr has run.
    uint32_t CompositorId() const { return m_unCompositorId; }
    support::CServerConnection& Server() { return m_client; }
    /// While it runs.
    uint32_t ApplicationId() const { return m_application.value().Id(); }

private:
    const support::CChildProcess m_server;
    support::CServerConnection m_client;
    std::optional<CHelloXr> m_application;
    uint32_t m_unCompositorId = 0;
};

/// Whether the picture holds hello_xr's scene: the blue cube that it draws straight ahead, at the
/// centre of each eye, where the compositor alone shows black or a neutral grey. Its floor's blue
/// lies lower. The scene fades in, so the first such picture is still dim: a twentieth to a tenth
/// of the way, over black or under the compositor's cover.
bool ShowsHelloXrScene(const support::Picture_t& picture);

} // namespace bench
