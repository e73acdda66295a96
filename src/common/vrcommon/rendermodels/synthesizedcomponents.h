#pragma once

#include "vrcommon/rendermodels/modelinfo.h"

/// Adds the places that the runtime needs and the model's file may lack: the pinch and poke poses,
/// estimated from grip and aim, and a system button for controllers that use their stick as one.
void AddSynthesizedComponents(ModelInfo_t& info, const std::string& sJsonPath,
                              const vr::CPathAccessor& paths);
