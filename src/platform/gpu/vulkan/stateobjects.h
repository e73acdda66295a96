#pragma once

#include "gpu/vulkan/holdable.h"
#include "gpu/vulkan/logicaldevice.h"

namespace gpu {

/// Blend, rasterizer and depth states are only descriptions, which go into pipeline keys.
template <typename Desc>
class CState : public CChild<IState<Desc>> {
public:
    CState(IDevice& device, const Desc& desc) : CChild<IState<Desc>>(device), m_desc(desc) {}

    const Desc& GetDesc() const final { return m_desc; }

private:
    const Desc m_desc;
};

using CBlendState = CState<BlendDesc_t>;
using CRasterizerState = CState<RasterizerDesc_t>;
using CDepthStencilState = CState<DepthStencilDesc_t>;

class CSamplerState final : public CState<SamplerDesc_t> {
public:
    using CState::CState;
    EResult Init(const CLogicalDevice& vk);

    VkSampler Get() const { return m_sampler; }

private:
    CUniqueSampler m_sampler;
};

/// All zeros but the write mask where blending is off, or is impossible.
VkPipelineColorBlendAttachmentState Translate(const BlendDesc_t& desc, bool bCanBlend);
VkPipelineRasterizationStateCreateInfo Translate(const RasterizerDesc_t& desc, bool bCanWireframe);
VkPipelineDepthStencilStateCreateInfo Translate(const DepthStencilDesc_t& desc);
VkPrimitiveTopology Translate(ETopology eTopology);

} // namespace gpu
