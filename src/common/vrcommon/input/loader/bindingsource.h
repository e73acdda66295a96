#pragma once

#include "tandril/inputenums.h"

#include <json/value.h>

#include <string>

class CSimulatedActionBase;

/// An entry of "sources": a control of a device, used in a mode.
struct BindingSource_t {
    std::string sActionSet;
    std::string sPath; ///< After the flip for the dominant hand.
    std::string sMode;
    std::string sDevicePath;
    std::string sComponentPath;
    std::string sName;      ///< What the names of its filters end with.
    Json::Value parameters; ///< Null or an object.
};

/// One input of a source, and the action that it drives.
struct InputBinding_t {
    std::string sName;
    std::string sOutput;
    bool bChordOnly = false; ///< Only a chord asks for it, and sOutput is that chord's.
    vr::EInputActionType eActionType = vr::InputActionType_None;
    std::string sActionPath; ///< As the manifest spells it.
    CSimulatedActionBase* pSimulatedAction = nullptr;
};
