#pragma once

#include "gpu/vulkan/holdable.h"
#include "gpu/vulkan/logicaldevice.h"
#include "gpu/vulkan/spirv.h"

#include <map>
#include <mutex>
#include <set>

namespace gpu {

struct ShaderModule_t {
    EShaderStage eStage;
    ShaderInterface_t interface;
    CUniqueShaderModule module;
};

using InputElements = std::vector<InputElement_t>;

/// Keeps one copy of each shader and input layout for the life of the device. Their addresses are
/// therefore keys for pipelines, and reloading an unchanged shader finds its pipelines again.
class CShaderLibrary {
public:
    explicit CShaderLibrary(const CLogicalDevice& vk) : m_vk(vk) {}

    /// Both give null, and a log line, on failure.
    const ShaderModule_t* AddShader(EShaderStage eStage, std::span<const std::byte> spirv);
    const InputElements* AddInputLayout(std::span<const InputElement_t> elements);

private:
    const CLogicalDevice& m_vk;
    std::mutex m_mutex;
    std::map<std::pair<EShaderStage, std::vector<uint32_t>>, ShaderModule_t> m_shaders;
    std::set<InputElements> m_inputLayouts;
};

class CShader final : public CChild<IShader> {
public:
    CShader(IDevice& device, const ShaderModule_t& module) : CChild(device), m_module(module) {}

    EShaderStage GetStage() const override { return m_module.eStage; }
    const ShaderModule_t& GetModule() const { return m_module; }

private:
    const ShaderModule_t& m_module;
};

class CInputLayout final : public CChild<IInputLayout> {
public:
    CInputLayout(IDevice& device, const InputElements& elements)
        : CChild(device), m_elements(elements) {}

    const InputElements& GetElements() const { return m_elements; }

private:
    const InputElements& m_elements;
};

} // namespace gpu
