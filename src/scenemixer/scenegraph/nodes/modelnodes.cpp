/*
 * Fills model and line nodes from their JSON properties, called by INode::Read once the id and the
 * children are in place. A property that is not accepted leaves the member's default.
 */
#include "scenemixer/scenegraph/nodes/modelnodes.h"

#include "scenemixer/scenegraph/nodes/properties.h"
#include "tandril/propertyaccessor.h"
#include "tandril/rendermodels.h"
#include "vrcommon/context/interfacecontext.h"

#include <algorithm>

namespace sg {

void CRenderModel::ReadProperties(const CProperties& properties) {
    properties.Typed("source", m_sSource);
    std::ranges::replace(m_sSource, '\\', '/');
    // Without the interface or a source the count stays 0. It arrives unsigned, and the cap keeps
    // the cast from making it negative.
    if (vr::IVRRenderModels* pRenderModels = vr_internal::VRRenderModels();
        pRenderModels && !m_sSource.empty())
        m_nComponentCount = static_cast<int32_t>(std::min<uint32_t>(
            pRenderModels->GetModelComponentCount(m_sSource.c_str()), INT32_MAX));
    properties.Typed("texture-id", m_sTextureId);
    if (properties.Typed("input-path", m_sInputPath))
        m_ulInputPath = vr::CPathAccessor(vr_internal::VRPaths()).ToHandle(m_sInputPath);

    ReadColor(properties["color"], m_params.color);
    // Scales the alpha that ReadColor has just set, so it must follow it: 0.5 and 0.5 give 0.25.
    if (float flOpacity = 1; properties.Typed("opacity", flOpacity))
        m_params.color.a *= flOpacity;
    properties.Typed("strength", m_params.flFresnelStrength);
    properties.Typed("wireframe", m_params.bWireframe);
    properties.Typed("stencil_mask", m_params.bStencilMask);
    properties.Typed("solid", m_params.bSolid);
    m_params.bCullBackFaces = JsonAsInt32(properties["culling"]) == 1;
    properties.Typed("no-depth-write", m_params.bNoDepthWrite);
    properties.Typed("no-depth-test", m_params.bNoDepthTest);
}

void CLine::ReadProperties(const CProperties& properties) {
    // The thickness is read only if there is a target, and the target is kept only if the
    // thickness was read; otherwise m_sTargetId stays empty.
    if (properties["target-id"].isString() && properties.Typed("thickness", m_flThickness))
        properties.Typed("target-id", m_sTargetId);
    properties.Defaulted("start-buffer", m_flStartBuffer);
    properties.Defaulted("end-buffer", m_flEndBuffer);
}

} // namespace sg
