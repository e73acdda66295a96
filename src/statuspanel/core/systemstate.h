#pragma once

#include "statuspanel/window/lumetrasystemstate.h"
#include "statuspanel/window/vrstate.h"

#include <QString>

#include <cstdint>

class QWidget;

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
