#pragma once

#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace os {

/// Builds a text without allocating, as a signal handler must. What does not fit is dropped.
class CFixedText {
public:
    CFixedText& Add(std::string_view svText) {
        m_unLength += svText.copy(&m_buffer[m_unLength], m_buffer.size() - 1 - m_unLength);
        return *this;
    }

    /// In lower-case digits, with zeros before them up to nWidth.
    CFixedText& AddNumber(uint64_t ulNumber, int nBase = 10, int nWidth = 0) {
        char digits[64];
        const char* pchEnd = std::to_chars(digits, std::end(digits), ulNumber, nBase).ptr;
        for (int nZeros = nWidth - static_cast<int>(pchEnd - digits); nZeros > 0; --nZeros)
            Add("0");
        return Add({digits, pchEnd});
    }

    const char* Get() const { return m_buffer.data(); }
    std::string_view View() const { return {m_buffer.data(), m_unLength}; }

private:
    std::array<char, PATH_MAX> m_buffer{};
    size_t m_unLength = 0;
};

} // namespace os
