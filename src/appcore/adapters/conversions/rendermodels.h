#pragma once

#include "tandril/legacy/systemrecords.h"
#include "tandril/rendermodels.h"

// These loads return when the loading thread has finished.
namespace vr::adapters {

bool LoadRenderModel_002(const char* pchModel, RenderModelMesh_t** ppMesh);
bool LoadTexture_002(TextureID_t nTextureId, RenderModelTexture_t** ppTexture);

/// Fails for a model without a texture.
bool LoadRenderModel_001(const char* pchModel, LegacyRenderModel_t* pModel);

void FreeRenderModel_001(LegacyRenderModel_t* pModel);
bool GetComponentStateForControllerState_003(const char* pchModel, const char* pchComponent,
                                             const VRControllerState_t* pControllerState,
                                             ComponentState_t* pState);

} // namespace vr::adapters
