#pragma once

#include "statuspanel/window/vrstate.h"

#include <QMetaType>
#include <QString>

#include <cstdint>

class QWidget;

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

/// The rules of the state machine, tried in this order; the first that matches a change says
/// what entering the new state sets off.
enum class ETransitionRule {
    ToOff,
    StartupFromOff, ///< From Off or Installing.
    ConnectingFromStartup,
    NotReadyFromConnecting,
    ReadyFromConnecting, ///< From Connecting or NotReady.
    ToShutdown,
    ToShutdownRequested,
    ToPauseRequested,
    ToPaused, ///< Paused or Paused_FirmwareUpdate.
    ToUnpauseRequested,
    ToRestart,
    UpWhileQuitting, ///< Ready or NotReady during a quit: the quit goes on.
    FromShutdownRequested,
    InstallingFromOff,
    NotReadyFromReady,
    UpFromUnpause, ///< Ready or NotReady after an unpause.
    Unexpected,    ///< Performed all the same, and logged as unknown.
};

ETransitionRule MatchTransitionRule(LumetraSystemState_t eOld, LumetraSystemState_t eNew);

/// The name of the state in the log, such as LumetraSystemState_Ready; one with the value in
/// decimal after LumetraSystemState_Unknown_ for a value without a name.
QString SystemStateEnumName(int32_t nState);
/// The word of the state's translation keys ("Installation" for Installing); empty when none.
QString SystemStateKeyName(int32_t nState);
/// The translated title of the state.
QString GetSystemStateText(int32_t nState);
/// The translated line under the title; while connecting, it names how the headset is tracked.
QString GetSystemStateApplicationText(int32_t nState);

/// Registers the state type for queued signals, under the name that string connections spell.
void RegisterSystemStateMetaType();
