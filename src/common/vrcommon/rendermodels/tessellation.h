#pragma once

#include "tandril/settings.h"
#include "vrcommon/rendermodels/objmodel.h"

/// Splits the mesh's edges until none exceeds the limits that the settings section "tessellation"
/// has for the model's file name. On failure, and without limits, the mesh stays as it is.
bool Tessellate(Mesh_t& mesh, const std::string& sModelPath, vr::IVRSettings& settings);
