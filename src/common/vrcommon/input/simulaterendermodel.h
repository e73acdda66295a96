/*
 * Converts the render model simulation setting between JSON and its enumeration. Matching is
 * case-sensitive, and a boolean true is read as the text "true", so it comes back from
 * GetSimulateRenderModelName as "name_only".
 */
#pragma once

#include "vrcommon/rendermodels/devicesimulation.h"
#include "vrcore/json.h"

/// Takes a name or a boolean. Anything unknown is None.
inline ESimulateRenderModel ParseSimulateRenderModel(const Json::Value& value) {
    const std::string sMode = JsonAsString(value);
    if (sMode == "full")
        return ESimulateRenderModel::Full;
    return sMode == "name_only" || sMode == "true" ? ESimulateRenderModel::NameOnly
                                                   : ESimulateRenderModel::None;
}

inline const char* GetSimulateRenderModelName(ESimulateRenderModel eMode) {
    if (eMode == ESimulateRenderModel::Full)
        return "full";
    return eMode == ESimulateRenderModel::NameOnly ? "name_only" : "none";
}
