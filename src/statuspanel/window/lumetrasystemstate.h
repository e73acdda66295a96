#pragma once

#include <QMetaType>

#include <cstdint>

/// What the whole running system is doing, as the status app follows it. The controller holds
/// only the values up to UnpauseRequested; the pseudo states are what the status window shows.
enum LumetraSystemState_t : int32_t {
    LumetraSystemState_Off = 0,
    LumetraSystemState_Ready = 1,
    LumetraSystemState_NotReady = 2,
    LumetraSystemState_Connecting = 3,
    LumetraSystemState_Standby = 4,
    LumetraSystemState_Shutdown = 5,
    LumetraSystemState_Installing = 6,
    LumetraSystemState_Restart = 7,
    LumetraSystemState_Startup = 8,
    LumetraSystemState_ShutdownRequested = 9,
    LumetraSystemState_PauseRequested = 10,
    LumetraSystemState_Paused = 11,
    LumetraSystemState_Paused_FirmwareUpdate = 12,
    LumetraSystemState_UnpauseRequested = 13,
    LumetraSystemState_PseudoState_Waiting = 14,
    LumetraSystemState_PseudoState_ReadyWithNoApp = 15,
    LumetraSystemState_PseudoState_Welcome = 16,
};

Q_DECLARE_METATYPE(LumetraSystemState_t)
