#pragma once

#include "vrcommon/input/actionbindingconfig.h"

#include <functional>

/// Where a binding came from, or is to go.
enum CraftyardSaveType : int32_t {
    CraftyardSaveType_Unknown = -1,
    CraftyardSaveType_Autosave = 0,
    CraftyardSaveType_Developer = 1,
    CraftyardSaveType_Personal = 2,
    CraftyardSaveType_Public = 3,
    CraftyardSaveType_LocalFile = 4,
    CraftyardSaveType_ReplaceDefault = 5,
};

/// A binding that was asked for. After a failed load only the first three are set.
struct BindingFileOption_t {
    std::string sAppKey;
    std::string sControllerType;
    std::string sUrl;

    std::string sText; ///< What clients get: the file, or what was made of it for this type.
    Json::Value document;
    CActionBindingConfig config;
    CraftyardSaveType eSaveType = CraftyardSaveType_Unknown;
};

using BindingLoadCompletion = std::function<void(BindingFileOption_t&& binding, bool bSuccess)>;
