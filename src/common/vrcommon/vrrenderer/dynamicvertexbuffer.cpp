/*
 * Uploads vertices into a renderer buffer, replacing it by a larger one when they do not fit; it
 * never shrinks on upload.
 */
#include "vrcommon/vrrenderer/dynamicvertexbuffer.h"

#include <algorithm>

bool CDynamicVertexBuffer::Upload(IVRRenderer* pRenderer, std::span<const Vertex_t> vertices) {
    if (!pRenderer)
        return false;

    // Cleared first, so that each failure below leaves a count of 0.
    m_unVertexCount = 0;
    const uint64_t ulNeeded = vertices.size_bytes();
    if (ulNeeded > GetCapacity()) {
        const uint64_t ulCapacity = GetGrownCapacity(ulNeeded);
        // The renderer takes sizes as 32 bits, and a larger one would be truncated.
        if (ulCapacity > UINT32_MAX)
            return false;
        pRenderer->ResizeVertexBuffer(m_buffer.Slot(*pRenderer), ulCapacity);
    }
    if (!m_buffer)
        return false;

    if (!vertices.empty())
        pRenderer->UpdateVertexBuffer(m_buffer, vertices.data(), ulNeeded);
    m_unVertexCount = vertices.size();
    return true;
}

uint64_t CDynamicVertexBuffer::GetGrownCapacity(uint64_t ulNeeded) const {
    if (m_ulGrowthStep == 0)
        return ulNeeded;
    const uint64_t ulDoubled = std::max(m_ulGrowthStep, 2 * GetCapacity());
    // Rounds up past the next step: with a step of 1000 and a capacity of 1000, 1500 bytes get
    // 2000, but 5300 get 6000.
    return ulDoubled >= ulNeeded ? ulDoubled
                                 : ulNeeded + m_ulGrowthStep - ulNeeded % m_ulGrowthStep;
}
