#pragma once

#include "gpu/vulkan/holdable.h"

namespace gpu {

/// A query is ready when its last batch has finished.
class CQuery final : public CChild<IQuery> {
public:
    CQuery(IDevice& device, EQueryType eType) : CChild(device), m_eType(eType) {}

    EQueryType GetType() const override { return m_eType; }

    uint64_t GetTimestamp() const { return m_ulTimestamp; }
    void SetTimestamp(uint64_t ulTicks) { m_ulTimestamp = ulTicks; }

private:
    const EQueryType m_eType;
    std::atomic<uint64_t> m_ulTimestamp = 0; ///< Written by the queue's thread.
};

} // namespace gpu
