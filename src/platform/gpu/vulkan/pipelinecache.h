#pragma once

#include "gpu/vulkan/passcache.h"
#include "gpu/vulkan/shaderlibrary.h"

#include <unordered_map>

namespace gpu {

/// What every device can take in one pushed descriptor set.
inline constexpr size_t k_unMostDescriptors = 32;

/// The resources of the shaders that run together.
struct Program_t {
    std::vector<ShaderSlot_t> slots;
    CUniqueDescriptorSetLayout setLayout;
    CUniquePipelineLayout layout;
};

struct Pipeline_t {
    const Program_t* pProgram = nullptr;
    CUniquePipeline pipeline; ///< Empty if it could not be made; it is not tried again.
};

/// Compared and hashed bytewise. A compute pipeline has its shader and nothing else.
struct PipelineKey_t {
    const ShaderModule_t* pShader = nullptr;
    const ShaderModule_t* pPixelShader = nullptr;
    const InputElements* pInputLayout = nullptr;
    const Pass_t* pPass = nullptr;
    uint16_t unVertexStride = 0;
    BlendDesc_t blend;
    RasterizerDesc_t rasterizer;
    DepthStencilDesc_t depthStencil;
    ETopology eTopology{};
    uint8_t unPadding = 0;

    bool operator==(const PipelineKey_t&) const = default;
};
static_assert(std::has_unique_object_representations_v<PipelineKey_t>);

VkDescriptorType GetDescriptorType(ESlotKind eKind);

/// Pipelines by key, with the driver's compiled code kept in the user's cache folder between runs.
class CPipelineCache {
public:
    explicit CPipelineCache(const CLogicalDevice& vk);
    ~CPipelineCache();

    const Pipeline_t& Get(const PipelineKey_t& key);

private:
    struct KeyHash_t {
        size_t operator()(const PipelineKey_t& key) const {
            return std::hash<std::string_view>()({reinterpret_cast<const char*>(&key), sizeof key});
        }
    };

    const Program_t* GetProgram(const PipelineKey_t& key);
    EResult CreateProgram(Program_t& program) const;
    EResult CreateGraphics(const PipelineKey_t& key, Pipeline_t& pipeline) const;
    EResult CreateCompute(const PipelineKey_t& key, Pipeline_t& pipeline) const;
    void Save() const;

    const CLogicalDevice& m_vk;
    std::string m_sFolder; ///< Empty for a user without a home.
    std::string m_sPath;
    size_t m_unLoadedSize = 0;
    CUniquePipelineCache m_compiled;
    std::map<std::pair<const ShaderModule_t*, const ShaderModule_t*>, Program_t> m_programs;
    std::unordered_map<PipelineKey_t, Pipeline_t, KeyHash_t> m_pipelines;
};

} // namespace gpu
