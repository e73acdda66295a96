/*
 * Makes Vulkan pipelines on demand and remembers them by key, along with the layouts that their
 * shaders share. Get looks up the key and, the first time, asks GetProgram for the layout of the
 * shader pair, then builds a compute or a graphics pipeline with it. Failures are remembered like
 * successes, so a key that cannot be built costs its attempt once. Creation also goes through
 * m_compiled, the driver's own cache, which the constructor fills from a file and the destructor
 * writes back.
 */
#include "gpu/vulkan/pipelinecache.h"

#include "gpu/vulkan/formats.h"
#include "gpu/vulkan/stateobjects.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/process.h"

namespace gpu {
namespace {

// The table is indexed by the enum's value, so its order must follow EShaderStage.
VkShaderStageFlagBits GetStageFlag(EShaderStage eStage) {
    constexpr VkShaderStageFlagBits k_flags[k_unShaderStages] = {
        VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT, VK_SHADER_STAGE_COMPUTE_BIT};
    return k_flags[static_cast<size_t>(eStage)];
}

VkPipelineShaderStageCreateInfo DescribeStage(const ShaderModule_t& shader) {
    return {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
            .stage = GetStageFlag(shader.eStage),
            .module = shader.module,
            .pName = "main"};
}

/// The elements that the shader reads; nothing if the layout lacks one of them.
std::optional<std::vector<VkVertexInputAttributeDescription>>
DescribeAttributes(const PipelineKey_t& key) {
    std::vector<VkVertexInputAttributeDescription> attributes;
    // One bit for each location still to be found. If the shader reads locations 0 and 2 (binary
    // 101) and the layout has 0 and 1, bit 0 is cleared, 1 is skipped, and the 100 that is left
    // means failure.
    uint32_t unMissing = key.pShader->interface.unInputs;
    // A key without a layout counts as an empty one, which is enough for a vertex shader that
    // reads no inputs.
    for (const InputElement_t& element : key.pInputLayout ? *key.pInputLayout : InputElements()) {
        const uint32_t unBit = 1u << element.unLocation;
        if (unMissing & unBit)
            attributes.push_back(
                {element.unLocation, 0, ToVkFormat(element.eFormat), element.unOffset});
        // Clearing the bit also means that a second element with the same location is ignored.
        unMissing &= ~unBit;
    }
    return unMissing ? std::nullopt : std::optional(attributes);
}

std::vector<VkPipelineColorBlendAttachmentState> DescribeTargets(const CLogicalDevice& vk,
                                                                 const PipelineKey_t& key) {
    // Without a pixel shader no target is written, as in a pass that fills depth alone.
    const uint32_t unWritten = key.pPixelShader ? key.pPixelShader->interface.unOutputs : 0;
    std::vector<VkPipelineColorBlendAttachmentState> targets;
    for (uint32_t i = 0; i < k_unRenderTargetSlots; ++i) {
        const VkFormat format = key.pPass->formats.formats[i];
        // VK_FORMAT_UNDEFINED is zero and marks an empty slot.
        if (!format)
            continue;
        // The index must stay equal to the slot, so gaps are filled with zeroed states, whose
        // write mask is empty. Formats in slots 0 and 2 give three entries, the middle one blank.
        // A bound target that the shader does not write keeps such a state too, and so its
        // contents.
        targets.resize(i + 1);
        if (unWritten >> i & 1) {
            targets[i] = Translate(key.blend, vk.GetImageFeatures(format) &
                                                  VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT);
        }
    }
    return targets;
}

/// Each program has a file of its own for each adapter, so that they do not undo each other's.
std::string GetCacheFileName(const CLogicalDevice& vk) {
    // If there is no slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole
    // string. For "/usr/bin/game" and an adapter with LUID 7 the name is "game-7.pipelines".
    const std::string sProgram = os::GetExecutablePath();
    return sProgram.substr(sProgram.rfind('/') + 1) + "-" +
           std::to_string(vk.GetAdapter().desc.ulLuid) + ".pipelines";
}

} // namespace

// The table is indexed by the enum's value, so its order must follow ESlotKind.
VkDescriptorType GetDescriptorType(ESlotKind eKind) {
    constexpr VkDescriptorType k_types[] = {
        VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
        VK_DESCRIPTOR_TYPE_SAMPLER, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE};
    return k_types[static_cast<size_t>(eKind)];
}

// Without a cache folder or a readable file, the driver's cache starts empty. If even that cannot
// be created, m_compiled stays null, which Vulkan accepts when pipelines are made, and nothing is
// saved at the end.
CPipelineCache::CPipelineCache(const CLogicalDevice& vk) : m_vk(vk) {
    std::string sSaved;
    if (const std::string sCache = os::GetCacheFolder(); !sCache.empty()) {
        m_sFolder = sCache + "/lumetra";
        m_sPath = m_sFolder + "/" + GetCacheFileName(vk);
        if (auto content = os::ReadFile(m_sPath, os::k_ulMaxDataFileBytes))
            sSaved = std::move(*content);
    }
    // The driver checks the header, and ignores what another version of it wrote.
    m_unLoadedSize = sSaved.size();
    const VkPipelineCacheCreateInfo info{.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO,
                                         .initialDataSize = sSaved.size(),
                                         .pInitialData = sSaved.data()};
    GPU_CREATE(vk, vkCreatePipelineCache, info, m_compiled);
}

// A run that asked for no pipelines has nothing to add to the file.
CPipelineCache::~CPipelineCache() {
    if (m_compiled && !m_pipelines.empty() && !m_sFolder.empty())
        Save();
}

// Asks for the size first, then for the data. A size equal to the loaded one is taken to mean that
// nothing was added, which spares fetching and writing it.
void CPipelineCache::Save() const {
    size_t unSize = 0;
    m_vk.vkGetPipelineCacheData(m_vk, m_compiled, &unSize, nullptr);
    std::string sData(unSize, '\0');
    if (unSize == m_unLoadedSize ||
        m_vk.vkGetPipelineCacheData(m_vk, m_compiled, &unSize, sData.data()) != VK_SUCCESS)
        return;
    // The cache folder itself may not exist yet, so it is created before the one inside it.
    os::CStatus saved = os::CreateFolder(os::GetCacheFolder());
    if (saved)
        saved = os::CreateFolder(m_sFolder);
    if (saved)
        saved = os::ReplaceFile(m_sPath, sData);
    // A failure is merely logged, since the file saves compile time and nothing depends on it.
    if (!saved)
        Log(ELogLevel::Info, "Cannot write %s: %s", m_sPath.c_str(), saved.Error().Text().c_str());
}

// The entry is inserted before it is built, so a failed one stays with an empty pipeline, which
// callers have to check for. The reference outlives later insertions, as an unordered_map does not
// move its elements when it grows.
const Pipeline_t& CPipelineCache::Get(const PipelineKey_t& key) {
    const auto [found, bNew] = m_pipelines.try_emplace(key);
    Pipeline_t& pipeline = found->second;
    if (bNew && (pipeline.pProgram = GetProgram(key))) {
        // Counts the attempt, before it is known whether the creation succeeds.
        m_vk.Count(&CLogicalDevice::Counters_t::ulPipelines);
        if (key.pShader->eStage == EShaderStage::Compute)
            CreateCompute(key, pipeline);
        else
            CreateGraphics(key, pipeline);
    }
    return pipeline;
}

// Pipelines that differ just in state share one program. Compute shaders are stored with a null
// second pointer. Pipelines keep the returned address, which std::map leaves valid as it grows.
const Program_t* CPipelineCache::GetProgram(const PipelineKey_t& key) {
    const auto [found, bNew] = m_programs.try_emplace({key.pShader, key.pPixelShader});
    Program_t& program = found->second;
    if (bNew) {
        program.slots = key.pShader->interface.slots;
        if (key.pPixelShader) {
            const auto& slots = key.pPixelShader->interface.slots;
            program.slots.insert(program.slots.end(), slots.begin(), slots.end());
        }
        CreateProgram(program);
    }
    // The pipeline layout is the last thing that CreateProgram makes, so its presence stands for
    // the success of all the steps.
    return program.layout ? &program : nullptr;
}

EResult CPipelineCache::CreateProgram(Program_t& program) const {
    // The limit applies to both stages together: 20 slots in the vertex shader and 13 in the pixel
    // shader make 33, and fail.
    if (program.slots.size() > k_unMostDescriptors)
        return Fail(EResult::Unsupported, "Shaders use more than %zu resources together",
                    k_unMostDescriptors);
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // Both stages share one set, so the binding numbers of the two shaders have to differ.
    for (const ShaderSlot_t& slot : program.slots) {
        bindings.push_back({slot.unBinding, GetDescriptorType(slot.eKind), 1,
                            static_cast<VkShaderStageFlags>(GetStageFlag(slot.eStage))});
    }
    // With push descriptors the resources are written straight into the command buffer, and no
    // descriptor pool is needed.
    const VkDescriptorSetLayoutCreateInfo setInfo{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
        .flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR,
        .bindingCount = static_cast<uint32_t>(bindings.size()),
        .pBindings = bindings.data()};
    GPU_TRY(GPU_CREATE(m_vk, vkCreateDescriptorSetLayout, setInfo, program.setLayout));
    const VkPipelineLayoutCreateInfo info{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
                                          .setLayoutCount = 1,
                                          .pSetLayouts = program.setLayout.Address()};
    return GPU_CREATE(m_vk, vkCreatePipelineLayout, info, program.layout);
}

// Needs pipeline.pProgram to be set, as Get does before the call.
EResult CPipelineCache::CreateCompute(const PipelineKey_t& key, Pipeline_t& pipeline) const {
    const VkComputePipelineCreateInfo info{.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO,
                                           .stage = DescribeStage(*key.pShader),
                                           .layout = pipeline.pProgram->layout};
    return Check(m_vk.vkCreateComputePipelines(m_vk, m_compiled, 1, &info, nullptr,
                                               pipeline.pipeline.Put(m_vk)),
                 "vkCreateComputePipelines");
}

// Needs pipeline.pProgram, as CreateCompute does, and a key with a pass, whose formats and sample
// count are built into the pipeline.
EResult CPipelineCache::CreateGraphics(const PipelineKey_t& key, Pipeline_t& pipeline) const {
    const auto attributes = DescribeAttributes(key);
    if (!attributes)
        return Fail(EResult::InvalidCall, "The input layout lacks what the vertex shader reads");
    std::vector stages{DescribeStage(*key.pShader)};
    if (key.pPixelShader)
        stages.push_back(DescribeStage(*key.pPixelShader));
    const auto targets = DescribeTargets(m_vk, key);

    // All attributes come from one interleaved buffer at binding 0. Without attributes the binding
    // is left out.
    const VkVertexInputBindingDescription vertices{0, key.unVertexStride};
    const VkPipelineVertexInputStateCreateInfo input{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO,
        .vertexBindingDescriptionCount = attributes->empty() ? 0u : 1u,
        .pVertexBindingDescriptions = &vertices,
        .vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes->size()),
        .pVertexAttributeDescriptions = attributes->data()};
    const VkPipelineInputAssemblyStateCreateInfo assembly{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
        .topology = Translate(key.eTopology)};
    // The counts are fixed here, but the rectangles are dynamic and have to be set in the command
    // buffer before a draw.
    const VkPipelineViewportStateCreateInfo viewport{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
        .viewportCount = 1,
        .scissorCount = 1};
    const auto rasterizer = Translate(key.rasterizer, m_vk.GetAdapter().features.fillModeNonSolid);
    // The sample count has to match that of the pass's attachments.
    const VkPipelineMultisampleStateCreateInfo multisample{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
        .rasterizationSamples = key.pPass->formats.samples};
    const auto depthStencil = Translate(key.depthStencil);
    const VkPipelineColorBlendStateCreateInfo blend{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
        .attachmentCount = static_cast<uint32_t>(targets.size()),
        .pAttachments = targets.data()};
    constexpr VkDynamicState k_dynamic[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    const VkPipelineDynamicStateCreateInfo dynamic{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
        .dynamicStateCount = std::size(k_dynamic),
        .pDynamicStates = k_dynamic};

    // Vulkan lets the pipeline run in any pass compatible with this one. Load operations do not
    // affect compatibility, so passes that differ just in what they clear can share it.
    const VkGraphicsPipelineCreateInfo info{.sType =
                                                VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
                                            .stageCount = static_cast<uint32_t>(stages.size()),
                                            .pStages = stages.data(),
                                            .pVertexInputState = &input,
                                            .pInputAssemblyState = &assembly,
                                            .pViewportState = &viewport,
                                            .pRasterizationState = &rasterizer,
                                            .pMultisampleState = &multisample,
                                            .pDepthStencilState = &depthStencil,
                                            .pColorBlendState = &blend,
                                            .pDynamicState = &dynamic,
                                            .layout = pipeline.pProgram->layout,
                                            .renderPass = key.pPass->renderPass};
    return Check(m_vk.vkCreateGraphicsPipelines(m_vk, m_compiled, 1, &info, nullptr,
                                                pipeline.pipeline.Put(m_vk)),
                 "vkCreateGraphicsPipelines");
}

} // namespace gpu
