/*
 * Makes the pipelines for draws and dispatches on demand and keeps them for reuse. LoadShaders
 * must come first; after it, Get gathers state and bound resources into m_key, and FindOrCreate
 * returns the entry with an equal key or builds one. An entry carries its own descriptor set, so
 * the resources belong to the key, and Forget has to drop the entries of a resource that goes
 * away. Bind records a pipeline and its set. Stored pipelines leave through the queues' deferred
 * destruction, because the GPU may still be using them.
 */
#include "vrcommon/vrrenderer/vulkan/vulkanpipelines.h"

#include "tandril/resources.h"
#include "vrcommon/vrrenderer/textureformats.h"
#include "vrcore/strings.h"

#include <algorithm>

using VulkanVRRenderer::Cast;

namespace {

constexpr uint32_t k_unMaxFileSize = 131072;

/// The bindings of each kind's slot 0, as resources/shaders/include/bindings.glsl has them.
enum EFirstBinding : uint32_t {
    // A slot's binding is the first one of its kind plus its index: pixel constant slot 1 is 4 + 1
    // = 5, texture slot 3 is 9 + 3 = 12. The gaps limit the slot counts: pixel constants have 4 to
    // 8, and a sixth would land on the first texture.
    FirstBinding_VertexConstants = 0,
    FirstBinding_PixelConstants = 4,
    FirstBinding_GraphicsTextures = 9,
    FirstBinding_GraphicsSamplers = 25,

    FirstBinding_ComputeConstants = 0,
    FirstBinding_ComputeTextures = 5,
    FirstBinding_ComputeSamplers = 21,
    FirstBinding_ComputeStorage = 37,
};

VulkanBinding_t Describe(const VulkanVRRenderer::ConstantBuffer& buffer, EFirstBinding) {
    return {.eType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, .buffer = buffer.buffer.get()};
}

VulkanBinding_t Describe(const VulkanVRRenderer::Sampler& sampler, EFirstBinding) {
    return {.eType = VK_DESCRIPTOR_TYPE_SAMPLER, .sampler = sampler.sampler.get()};
}

VulkanBinding_t Describe(const VulkanVRRenderer::Texture& texture, EFirstBinding eFirst) {
    // Shaders access storage images in the GENERAL layout. The first binding is what tells such a
    // slot from a sampled one, as both hold the same texture type.
    const bool bStorage = eFirst == FirstBinding_ComputeStorage;
    return {.eType = bStorage ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
            .view = texture.view,
            .eLayout = bStorage ? VK_IMAGE_LAYOUT_GENERAL : texture.eSampledLayout};
}

template <class TSlots>
void AddBindings(std::vector<VulkanBinding_t>& bindings, const TSlots& slots, EFirstBinding eFirst,
                 VkShaderStageFlags unStages) {
    for (uint32_t i = 0; i < slots.size(); ++i) {
        // An empty slot adds no binding, so the set layout lists only what is bound, and draws
        // that fill different slots get different pipelines.
        if (const auto* pResource = Cast(slots[i])) {
            VulkanBinding_t& binding = bindings.emplace_back(Describe(*pResource, eFirst));
            binding.unBinding = eFirst + i;
            binding.unStages = unStages;
        }
    }
}

template <class TBase, class TDesc>
TDesc GetDescOr(TBase* pState, const TDesc& unbound) {
    const auto* pVulkan = Cast(pState);
    return pVulkan ? pVulkan->desc : unbound;
}

/// The entry for an enumerator; other values mean what 0 means.
template <class T, size_t unCount>
T Look(const T (&table)[unCount], uint32_t unValue) {
    return table[unValue < unCount ? unValue : 0];
}

// Look indexes these tables by enumerator value, so the entries must follow the order of the
// enums. An enumerator without an entry acts as the first one: a topology value of 5 would give
// triangle lists.
constexpr VkPrimitiveTopology k_topologies[] = {
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_LINE_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_POINT_LIST};
constexpr VkCullModeFlags k_cullModes[] = {VK_CULL_MODE_NONE, VK_CULL_MODE_BACK_BIT,
                                           VK_CULL_MODE_FRONT_BIT};
constexpr VkFrontFace k_frontFaces[] = {VK_FRONT_FACE_CLOCKWISE, VK_FRONT_FACE_COUNTER_CLOCKWISE};
constexpr VkBlendFactor k_blendFactors[] = {
    VK_BLEND_FACTOR_ZERO,      VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA};
constexpr VkFormat k_floatFormats[] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT,
                                       VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT};
constexpr VkDynamicState k_dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};

// Only the counts are given: the rectangles are dynamic state, so they are set in the command
// buffer before a draw, and a new render size needs no new pipeline.
constexpr VkPipelineViewportStateCreateInfo k_viewportState{
    .sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
    .viewportCount = 1,
    .scissorCount = 1};
constexpr VkPipelineDynamicStateCreateInfo k_dynamicState{
    .sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
    .dynamicStateCount = std::size(k_dynamicStates),
    .pDynamicStates = k_dynamicStates};

VkPipelineColorBlendAttachmentState ToVulkan(const BlendDesc& desc) {
    return {.blendEnable = desc.bBlendEnable,
            .srcColorBlendFactor = Look(k_blendFactors, desc.eSrcColor),
            .dstColorBlendFactor = Look(k_blendFactors, desc.eDstColor),
            .colorBlendOp = VK_BLEND_OP_ADD,
            .srcAlphaBlendFactor = Look(k_blendFactors, desc.eSrcAlpha),
            .dstAlphaBlendFactor = Look(k_blendFactors, desc.eDstAlpha),
            .alphaBlendOp = VK_BLEND_OP_ADD,
            .colorWriteMask = GetColorWriteBits(desc.eWriteMask)};
}

/// Always filled: lines need a feature that the application may not have turned on.
VkPipelineRasterizationStateCreateInfo ToVulkan(const RasterizerDesc& desc) {
    return {.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
            .polygonMode = VK_POLYGON_MODE_FILL,
            .cullMode = Look(k_cullModes, desc.eCullMode),
            .frontFace = Look(k_frontFaces, desc.eFrontFace),
            .lineWidth = 1.0f};
}

VkPipelineDepthStencilStateCreateInfo ToVulkan(const DepthStencilDesc& desc) {
    // Vulkan writes no depth while the depth test is off, so bDepthWrite has an effect only
    // together with bDepthEnable.
    return {.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO,
            .depthTestEnable = desc.bDepthEnable,
            .depthWriteEnable = desc.bDepthWrite,
            .depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL};
}

std::vector<VkVertexInputAttributeDescription> DescribeVertex(EVertexShader eShader) {
    std::vector<VkVertexInputAttributeDescription> attributes;
    // Locations count up from 0 in the order of GetVertexAttributes, which the shader's inputs
    // must match. An attribute of 3 floats takes k_floatFormats[2], the R32G32B32 format; the
    // count has to be from 1 to 4 to stay in the table.
    for (const VertexAttribute_t& attribute : GetVertexAttributes(eShader))
        attributes.push_back({.location = uint32_t(attributes.size()),
                              .format = k_floatFormats[attribute.unFloats - 1],
                              .offset = attribute.unOffset});
    return attributes;
}

/// The module is null when the shader is missing.
VkPipelineShaderStageCreateInfo DescribeStage(VkShaderStageFlagBits eStage,
                                              const ShaderStage_t& stage,
                                              std::span<const VulkanObject<VkShaderModule>> modules,
                                              size_t unId) {
    // unId picks both the module and the entry point. The module list is empty until LoadShaders
    // has run, hence its bounds check.
    return {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
            .stage = eStage,
            .module = unId < modules.size() ? modules[unId].get() : VK_NULL_HANDLE,
            .pName = stage.files[unId].pchVulkanEntryPoint};
}

} // namespace

// Stops at the first stage that fails. Modules are appended, so a reload has to call
// ReleasePipelinesAndShaders first; otherwise the shader ids would still find the old ones.
bool CVulkanPipelines::LoadShaders(vr::IVRResources& resources) {
    return LoadStage(resources, k_vertexShaders, m_vertexModules) &&
           LoadStage(resources, k_pixelShaders, m_pixelModules) &&
           LoadStage(resources, k_computeShaders, m_computeModules);
}

bool CVulkanPipelines::LoadStage(vr::IVRResources& resources, const ShaderStage_t& stage,
                                 Modules& modules) {
    constexpr uint32_t k_unSpirvMagic = 0x07230203;

    // Words rather than bytes, for the alignment that vkCreateShaderModule needs. One buffer
    // serves the whole stage, as a module keeps no pointer into it.
    std::vector<uint32_t> code(k_unMaxFileSize / sizeof(uint32_t));
    for (const ShaderFile_t& file : stage.files) {
        // Added before the file is read, so that an absent file leaves a null module and later
        // shaders keep the index that equals their id. The load goes on; only pipelines that need
        // the absent shader fail.
        VulkanObject<VkShaderModule>& module = modules.emplace_back();
        const std::string sPath = FormatString("shaders/vulkan/%s.spv", file.pchVulkanName);
        const uint32_t unSize = resources.LoadSharedResource(
            sPath.c_str(), reinterpret_cast<char*>(code.data()), k_unMaxFileSize);
        if (unSize == 0)
            continue;
        if (unSize > k_unMaxFileSize) {
            LogWithLevel(LogLevel_Error, "Failed to load %s shader %s! (size=%d)\n", stage.pchName,
                         sPath.c_str(), unSize);
            return false;
        }

        LogWithLevel(LogLevel_Detail, "Loading %s shader %s\n", stage.pchName, sPath.c_str());
        // A nonzero size that is a multiple of 4 means that code[0] comes from this file and not
        // from the one before it. The comparison also fails for code in the other byte order.
        if (unSize % sizeof(uint32_t) == 0 && code[0] == k_unSpirvMagic)
            module =
                m_device.Create(m_device->vkCreateShaderModule, m_device->vkDestroyShaderModule,
                                {.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
                                 .codeSize = unSize,
                                 .pCode = code.data()});
        if (!module) {
            LogWithLevel(LogLevel_Error, "Failed to create %s shader module %s!\n", stage.pchName,
                         sPath.c_str());
            return false;
        }
    }
    return true;
}

void CVulkanPipelines::ReleasePipelinesAndShaders() {
    for (Entry_t& entry : m_entries)
        m_queues.DeferDestroy(std::move(entry.pPipeline));
    m_entries.clear();

    // A pipeline does not need its modules once it is made.
    m_vertexModules.clear();
    m_pixelModules.clear();
    m_computeModules.clear();
}

const CVulkanPipelines::Pipeline_t*
CVulkanPipelines::Get(const DrawDesc& desc, uint32_t unVertexStride,
                      const CVulkanRenderTargets::Pass_t& pass) {
    // m_key is scratch space that both Get functions refill, so two calls must not overlap. The
    // empty compute shader keeps this key apart from a dispatch's.
    m_key.eComputeShader.reset();
    // State that the draw leaves unbound gets defaults: back faces culled, depth tested and
    // written. Of the pass only the formats enter the key, so passes of equal formats share a
    // pipeline, which Vulkan allows for compatible render passes.
    m_key.graphics = {
        .eVertexShader = desc.eVertexShader,
        .ePixelShader = desc.ePixelShader,
        .eTopology = desc.ePrimitiveTopology,
        .unVertexStride = unVertexStride,
        .blend = GetDescOr(desc.pBlendState, BlendDesc{}),
        .rasterizer = GetDescOr(desc.pRasterizerState, RasterizerDesc{CullMode_Back}),
        .depthStencil = GetDescOr(desc.pDepthStencilState, DepthStencilDesc{true, true}),
        .targets = pass.formats,
    };

    constexpr VkShaderStageFlags k_unVertex = VK_SHADER_STAGE_VERTEX_BIT;
    constexpr VkShaderStageFlags k_unPixel = VK_SHADER_STAGE_FRAGMENT_BIT;
    auto& bindings = m_key.bindings;
    bindings.clear();
    AddBindings(bindings, desc.pVSConstantBuffers, FirstBinding_VertexConstants, k_unVertex);
    AddBindings(bindings, desc.pPSConstantBuffers, FirstBinding_PixelConstants, k_unPixel);
    AddBindings(bindings, desc.pTextures, FirstBinding_GraphicsTextures, k_unVertex | k_unPixel);
    AddBindings(bindings, desc.pSamplers, FirstBinding_GraphicsSamplers, k_unVertex | k_unPixel);
    return FindOrCreate(pass.renderPass);
}

const CVulkanPipelines::Pipeline_t* CVulkanPipelines::Get(const DispatchDesc& desc) {
    m_key.eComputeShader = desc.eComputeShader;
    // Clears what the last draw left, which would otherwise make equal dispatches look different.
    m_key.graphics = {};

    constexpr VkShaderStageFlags k_unCompute = VK_SHADER_STAGE_COMPUTE_BIT;
    auto& bindings = m_key.bindings;
    bindings.clear();
    AddBindings(bindings, desc.pConstantBuffers, FirstBinding_ComputeConstants, k_unCompute);
    AddBindings(bindings, desc.pTextures, FirstBinding_ComputeTextures, k_unCompute);
    AddBindings(bindings, desc.pSamplers, FirstBinding_ComputeSamplers, k_unCompute);
    AddBindings(bindings, desc.pUAVTextures, FirstBinding_ComputeStorage, k_unCompute);
    return FindOrCreate(VK_NULL_HANDLE);
}

// The render pass serves creation alone and is not compared. Null selects compute, so a draw needs
// a real one: CreateComputePipeline would read the shader id that the draw's Get has emptied.
const CVulkanPipelines::Pipeline_t* CVulkanPipelines::FindOrCreate(VkRenderPass renderPass) {
    if (const auto it = std::ranges::find(m_entries, m_key, &Entry_t::key); it != m_entries.end())
        return it->pPipeline.get();

    auto pPipeline = std::make_unique<Pipeline_t>();
    pPipeline->eBindPoint =
        renderPass ? VK_PIPELINE_BIND_POINT_GRAPHICS : VK_PIPELINE_BIND_POINT_COMPUTE;
    pPipeline->setLayout = m_pools.CreateLayout(m_key.bindings);
    const VkDescriptorSetLayout setLayout = pPipeline->setLayout.get();
    // On this and the later failures nothing is stored, so the next call with this key tries
    // again. What was made so far is destroyed at once, as no command has used it yet.
    if (!setLayout)
        return nullptr;

    pPipeline->set = m_pools.CreateSet(setLayout, m_key.bindings);
    pPipeline->layout =
        m_device.Create(m_device->vkCreatePipelineLayout, m_device->vkDestroyPipelineLayout,
                        {.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
                         .setLayoutCount = 1,
                         .pSetLayouts = &setLayout});
    const VkPipelineLayout layout = pPipeline->layout.get();
    if (!pPipeline->set || !layout)
        return nullptr;

    pPipeline->pipeline = {renderPass ? CreateGraphicsPipeline(layout, renderPass)
                                      : CreateComputePipeline(layout),
                           {m_device.Get(), m_device->vkDestroyPipeline}};
    if (!pPipeline->pipeline)
        return nullptr;
    // The key is copied because m_key is reused. The pipeline has its own allocation, so a
    // returned pointer survives growth of m_entries and is good until Forget or a release drops
    // the entry.
    m_entries.push_back({m_key, std::move(pPipeline)});
    return m_entries.back().pPipeline.get();
}

VkPipeline CVulkanPipelines::CreateGraphicsPipeline(VkPipelineLayout layout,
                                                    VkRenderPass renderPass) const {
    const GraphicsState_t& state = m_key.graphics;
    const VkPipelineShaderStageCreateInfo stages[] = {
        DescribeStage(VK_SHADER_STAGE_VERTEX_BIT, k_vertexShaders, m_vertexModules,
                      state.eVertexShader),
        DescribeStage(VK_SHADER_STAGE_FRAGMENT_BIT, k_pixelShaders, m_pixelModules,
                      state.ePixelShader)};
    if (!stages[0].module || !stages[1].module)
        return VK_NULL_HANDLE;

    const VkVertexInputBindingDescription vertexBinding{.stride = state.unVertexStride};
    const auto attributes = DescribeVertex(state.eVertexShader);
    const VkPipelineVertexInputStateCreateInfo vertexInput{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO,
        .vertexBindingDescriptionCount = 1,
        .pVertexBindingDescriptions = &vertexBinding,
        .vertexAttributeDescriptionCount = uint32_t(attributes.size()),
        .pVertexAttributeDescriptions = attributes.data()};
    const VkPipelineInputAssemblyStateCreateInfo inputAssembly{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
        .topology = Look(k_topologies, state.eTopology)};
    const auto rasterization = ToVulkan(state.rasterizer);
    const VkPipelineMultisampleStateCreateInfo multisample{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
        .rasterizationSamples = state.targets.eSamples};
    const auto depthStencil = ToVulkan(state.depthStencil);
    // Vulkan wants one blend state for each colour attachment of the pass: two targets get two
    // copies, a depth-only pass none. Equal copies avoid the need for the independentBlend
    // feature.
    const std::vector blends(state.targets.unColorCount, ToVulkan(state.blend));
    const VkPipelineColorBlendStateCreateInfo colorBlend{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
        .attachmentCount = uint32_t(blends.size()),
        .pAttachments = blends.data()};

    const VkGraphicsPipelineCreateInfo info{.sType =
                                                VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
                                            .stageCount = std::size(stages),
                                            .pStages = stages,
                                            .pVertexInputState = &vertexInput,
                                            .pInputAssemblyState = &inputAssembly,
                                            .pViewportState = &k_viewportState,
                                            .pRasterizationState = &rasterization,
                                            .pMultisampleState = &multisample,
                                            .pDepthStencilState = &depthStencil,
                                            .pColorBlendState = &colorBlend,
                                            .pDynamicState = &k_dynamicState,
                                            .layout = layout,
                                            .renderPass = renderPass};
    VkPipeline pipeline = VK_NULL_HANDLE;
    CheckVkResult(m_device->vkCreateGraphicsPipelines(m_device.Get(), VK_NULL_HANDLE, 1, &info,
                                                      nullptr, &pipeline));
    return pipeline;
}

VkPipeline CVulkanPipelines::CreateComputePipeline(VkPipelineLayout layout) const {
    const VkComputePipelineCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO,
        .stage = DescribeStage(VK_SHADER_STAGE_COMPUTE_BIT, k_computeShaders, m_computeModules,
                               *m_key.eComputeShader),
        .layout = layout};
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (info.stage.module)
        CheckVkResult(m_device->vkCreateComputePipelines(m_device.Get(), VK_NULL_HANDLE, 1, &info,
                                                         nullptr, &pipeline));
    return pipeline;
}

void CVulkanPipelines::Bind(const Pipeline_t& pipeline) const {
    // Bound state belongs to a command buffer, so after a switch to a new one the pipeline must be
    // bound again, even if it is unchanged.
    const VkCommandBuffer commandBuffer = m_queues.GetCommandBuffer();
    const VkDescriptorSet set = pipeline.set.get();
    m_device->vkCmdBindPipeline(commandBuffer, pipeline.eBindPoint, pipeline.pipeline.get());
    m_device->vkCmdBindDescriptorSets(commandBuffer, pipeline.eBindPoint, pipeline.layout.get(), 0,
                                      1, &set, 0, nullptr);
}

void CVulkanPipelines::Forget(const void* pHandle) {
    // A binding uses one of the three handles and leaves the others null. That is why null is
    // refused below: it would match every entry that has bindings.
    const auto isNamed = [&](const VulkanBinding_t& binding) {
        return binding.buffer == pHandle || binding.view == pHandle || binding.sampler == pHandle;
    };
    // Has to happen before the handle can be reused: Vulkan may give a new object the same value,
    // and its key would then find a set that still refers to the old one.
    for (Entry_t& entry : m_entries) {
        if (pHandle && std::ranges::any_of(entry.key.bindings, isNamed))
            m_queues.DeferDestroy(std::move(entry.pPipeline));
    }
    // Moving a pipeline out left its pointer null, which marks the entry to remove.
    std::erase_if(m_entries, [](const Entry_t& entry) { return !entry.pPipeline; });
}
