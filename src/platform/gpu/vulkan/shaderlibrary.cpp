/*
 * Turns SPIR-V and vertex element lists into stored, deduplicated objects. Both methods validate
 * their input before they take the lock, then look it up by content and return the address of the
 * stored entry, which CShader and CInputLayout refer to.
 */
#include "gpu/vulkan/shaderlibrary.h"

#include "gpu/interop.h"

#include <cstring>

namespace gpu {
namespace {

constexpr uint32_t k_unVertexLocations = 16;

bool IsVertexFormat(const CLogicalDevice& vk, EFormat eFormat) {
    VkFormatProperties properties{};
    // An undefined format is zero and skips the query, so the zeroed properties make the answer
    // false.
    if (const VkFormat format = ToVkFormat(eFormat))
        vkGetPhysicalDeviceFormatProperties(vk.GetAdapter().physicalDevice, format, &properties);
    return properties.bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT;
}

} // namespace

const ShaderModule_t* CShaderLibrary::AddShader(EShaderStage eStage,
                                                std::span<const std::byte> spirv) {
    // Rounds down to whole words: 10 bytes give 2 words, and the last 2 bytes are not copied.
    std::vector<uint32_t> code(spirv.size() / sizeof(uint32_t));
    if (!code.empty())
        std::memcpy(code.data(), spirv.data(), std::span(code).size_bytes());
    ShaderModule_t shader{eStage};
    if (const char* pchProblem = ReflectAndRelocate(eStage, code, shader.interface)) {
        Log(ELogLevel::Error, "Cannot make a shader: %s", pchProblem);
        return nullptr;
    }

    const std::scoped_lock lock(m_mutex);
    // Made after ReflectAndRelocate, so shaders are compared by the code as that call leaves it,
    // and by stage.
    std::pair key(eStage, std::move(code));
    if (const auto found = m_shaders.find(key); found != m_shaders.end())
        return &found->second;
    const VkShaderModuleCreateInfo info{.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
                                        .codeSize = std::span(key.second).size_bytes(),
                                        .pCode = key.second.data()};
    // A failure stores nothing, so the next call with this code tries again.
    if (GPU_CREATE(m_vk, vkCreateShaderModule, info, shader.module) != EResult::Ok)
        return nullptr;
    // Map nodes stay in place as others are added, so the address remains valid.
    return &m_shaders.emplace(std::move(key), std::move(shader)).first->second;
}

const InputElements* CShaderLibrary::AddInputLayout(std::span<const InputElement_t> elements) {
    std::set<uint32_t> locations;
    for (const InputElement_t& element : elements) {
        // Location 15 passes and 16 does not; a repeated location fails at the insert.
        if (element.unLocation >= k_unVertexLocations ||
            !locations.insert(element.unLocation).second ||
            element.unOffset > m_vk.GetLimits().maxVertexInputAttributeOffset ||
            !IsVertexFormat(m_vk, element.eFormat)) {
            Log(ELogLevel::Error, "Cannot make an input layout: location %u is not valid",
                element.unLocation);
            return nullptr;
        }
    }
    const std::scoped_lock lock(m_mutex);
    // An equal list yields the entry already there. An empty one is stored too, and gives a
    // non-null result.
    return &*m_inputLayouts.emplace(elements.begin(), elements.end()).first;
}

} // namespace gpu
