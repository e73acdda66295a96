#pragma once

#include "vrcommon/vrrenderer/shadertable.h"
#include "vrcommon/vrrenderer/vulkan/vulkandescriptors.h"
#include "vrcommon/vrrenderer/vulkan/vulkanrendertargets.h"

namespace vr {
class IVRResources;
}

/// The shader modules, and a pipeline with its descriptor set for each distinct draw and dispatch.
class CVulkanPipelines {
public:
    struct Pipeline_t {
        VkPipelineBindPoint eBindPoint;
        VulkanObject<VkDescriptorSetLayout> setLayout;
        VulkanObject<VkPipelineLayout> layout;
        CVulkanDescriptorPools::Set set;
        VulkanObject<VkPipeline> pipeline;
    };

    CVulkanPipelines(const CVulkanDevice& device, CVulkanDescriptorPools& pools,
                     CVulkanQueues& queues)
        : m_device(device), m_pools(pools), m_queues(queues) {}

    /// A missing file leaves its shader out. Stops at the first one that is too large or refused.
    bool LoadShaders(vr::IVRResources& resources);
    void ReleasePipelinesAndShaders();

    /// These make the pipeline on first use. Null when that fails or a shader is missing.
    const Pipeline_t* Get(const DrawDesc& desc, uint32_t unVertexStride,
                          const CVulkanRenderTargets::Pass_t& pass);
    const Pipeline_t* Get(const DispatchDesc& desc);

    void Bind(const Pipeline_t& pipeline) const;

    /// Drops the pipelines that name a buffer, image view or sampler that is being destroyed.
    void Forget(const void* pHandle);

private:
    using Modules = std::vector<VulkanObject<VkShaderModule>>;

    struct GraphicsState_t {
        EVertexShader eVertexShader{};
        EPixelShader ePixelShader{};
        EPrimitiveTopology eTopology{};
        uint32_t unVertexStride = 0;
        BlendDesc blend;
        RasterizerDesc rasterizer;
        DepthStencilDesc depthStencil;
        CVulkanRenderTargets::Formats_t targets;

        bool operator==(const GraphicsState_t&) const = default;
    };

    struct Key_t {
        std::optional<EComputeShader> eComputeShader;
        GraphicsState_t graphics;
        std::vector<VulkanBinding_t> bindings;

        bool operator==(const Key_t&) const = default;
    };

    struct Entry_t {
        Key_t key;
        std::unique_ptr<Pipeline_t> pPipeline;
    };

    bool LoadStage(vr::IVRResources& resources, const ShaderStage_t& stage, Modules& modules);
    const Pipeline_t* FindOrCreate(VkRenderPass renderPass);
    VkPipeline CreateGraphicsPipeline(VkPipelineLayout layout, VkRenderPass renderPass) const;
    VkPipeline CreateComputePipeline(VkPipelineLayout layout) const;

    const CVulkanDevice& m_device;
    CVulkanDescriptorPools& m_pools;
    CVulkanQueues& m_queues;
    Modules m_vertexModules, m_pixelModules, m_computeModules;
    std::vector<Entry_t> m_entries;
    Key_t m_key; ///< the one being looked up, kept so that a lookup allocates nothing
};
