#pragma once

#include "drivers/kontra/gamepadthread.h"
#include "drivers/kontra/gamepadtracker.h"

#include "vrcommon/driverhost/publisheddriverprovider.h"

#include <optional>

/// The game-controller driver: every SDL game controller in the server becomes a controller
/// device, followed by its own thread. The server's frame forwards vibrations to them.
class CServerDriver_Kontra final : public CPublishedDriverProvider {
public:
    vr::EVRInitError Init(vr::IVRDriverContext* pContext) override;
    void Cleanup() override;
    void RunFrame() override;

private:
    vr::DriverServices_t m_services;
    std::optional<CGamepadTracker> m_tracker;
    std::optional<CGamepadThread> m_thread;
};
