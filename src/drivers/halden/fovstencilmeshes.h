#pragma once

#include "outside/libovr.h"

#include "tandril/propertyaccessor.h"

/// Writes the runtime's hidden area, visible area and border line of each eye as the headset's
/// standard, inverse and line-loop hidden-area meshes. A mesh that the runtime cannot give, or
/// whose indices point past its vertices, is left out.
void WriteFovStencilMeshes(const LibOvrApi_t& api, OvrSession_t session,
                           const OvrEyeRenderDesc_t (&eyes)[OvrEye_Count],
                           const vr::CPropertyAccessor& properties,
                           vr::PropertyContainerHandle_t ulHeadset);
