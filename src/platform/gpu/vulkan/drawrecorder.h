#pragma once

#include "gpu/vulkan/bindingcontext.h"
#include "gpu/vulkan/passrecorder.h"
#include "gpu/vulkan/pipelinecache.h"

namespace gpu {

/// Turns the bound state into draws and dispatches, recording only what differs from what the
/// command buffer has already.
class CDrawRecorder {
public:
    CDrawRecorder(const CLogicalDevice& vk, CRecorder& recorder, CPassRecorder& passes,
                  BoundState_t& state)
        : m_vk(vk), m_recorder(recorder), m_passes(passes), m_state(state), m_pipelines(vk) {}
    EResult Init(IDevice& device);

    void Draw(uint32_t unVertexCount, uint32_t unFirstVertex);
    void DrawIndexed(uint32_t unIndexCount, uint32_t unFirstIndex, int32_t nBaseVertex);
    void Dispatch(uint32_t unGroupsX, uint32_t unGroupsY, uint32_t unGroupsZ);

private:
    struct Descriptor_t {
        VkDescriptorBufferInfo buffer;
        VkDescriptorImageInfo image;
    };

    /// What the command buffer has.
    struct Recorded_t {
        uint64_t ulBatch = 0;
        const Pipeline_t* pPipeline = nullptr;
        const Program_t* pProgram = nullptr;
        std::optional<std::pair<VkBuffer, uint64_t>> vertices;
        std::optional<std::tuple<VkBuffer, uint64_t, EIndexFormat>> indices;
    };

    /// Returns why there can be no draw, or null.
    const char* PrepareDraw();
    void NoticeNewBatch();
    bool BeginPass();
    void RecordViewport();
    PipelineKey_t MakeGraphicsKey() const;
    void BindPipeline(VkPipelineBindPoint bindPoint, const Pipeline_t& pipeline);
    void BindVertices();
    bool BindIndices();
    void PushDescriptors(VkPipelineBindPoint bindPoint, const Program_t& program);
    Descriptor_t Describe(const ShaderSlot_t& slot);
    VkDescriptorBufferInfo DescribeBuffer(CBuffer* pBuffer);

    template <typename View>
    VkDescriptorImageInfo DescribeView(View* pView, const ShaderSlot_t& slot, EUse eUse);
    bool IsBeingWritten(const ImageRange_t& range) const;

    const CLogicalDevice& m_vk;
    CRecorder& m_recorder;
    CPassRecorder& m_passes;
    BoundState_t& m_state;
    CPipelineCache m_pipelines;
    CHold<CSamplerState> m_pDefaultSampler;

    const Pipeline_t* m_pGraphicsPipeline = nullptr; ///< That of the bound state.
    std::vector<ImageRange_t> m_written;             ///< By the draw or dispatch at hand.
    Recorded_t m_recorded;
    std::array<Descriptor_t, k_unMostDescriptors> m_descriptors{}; ///< Of the recorded program.
};

} // namespace gpu
