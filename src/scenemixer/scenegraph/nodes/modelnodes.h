/// The nodes that draw render models.
#pragma once

#include "scenemixer/passes/renderlists.h"
#include "scenemixer/scenegraph/nodes/node.h"

namespace sg {

class CRenderModel final : public CNode<CRenderModel> {
public:
    std::string m_sSource; ///< The model's name or path.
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
