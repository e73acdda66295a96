#pragma once

#include <cstdint>
#include <optional>

/// A switch that is asked after in every frame. It is read by name only when the change count of
/// its section has moved, which counts this process's own writes at once. For one thread.
class CWatchedSwitch {
public:
    constexpr CWatchedSwitch(const char* pchSection, const char* pchKey)
        : m_pchSection(pchSection), m_pchKey(pchKey) {}

    bool Get();

private:
    const char* m_pchSection;
    const char* m_pchKey;
    std::optional<uint32_t> m_unChangeCount; ///< Of the section when the value was read.
    bool m_bValue = false;
};
