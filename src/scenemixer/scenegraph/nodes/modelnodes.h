/// The nodes that draw render models.
#pragma once

#include "scenemixer/passes/renderlists.h"
#include "scenemixer/scenegraph/nodes/node.h"
#include "tandril/paths.h"

namespace sg {

class CRenderModel final : public CNode<CRenderModel> {
public:
    std::string m_sSource;         ///< The model's name or path.
    int32_t m_nComponentCount = 0; ///< Of the model; asking for it starts loading it.
    std::string m_sTextureId;      ///< Of a CTexture shown in place of the model's own texture.
    std::string m_sInputPath;      ///< Of the device whose components move with its input.
    vr::PathHandle_t m_ulInputPath = 0;
    RenderModelDrawParams_t m_params;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// A straight line to another node. Lengths are in metres.
class CLine final : public CNode<CLine> {
public:
    std::string m_sTargetId;
    float m_flThickness = 0.01f;
    float m_flStartBuffer = 0; ///< Left free at that end, as is the next.
    float m_flEndBuffer = 0;

private:
    void ReadProperties(const CProperties& properties) override;
};

} // namespace sg
