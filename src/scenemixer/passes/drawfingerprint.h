#pragma once

#include "vrcommon/vrrenderer/renderertypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

/// What an eye's system layer was asked to draw, folded into one value: two frames that leave the
/// same fingerprint draw the same picture, unless either drew something whose look can change
/// while its draw stays the same, such as an overlay texture that its owner paints unannounced,
/// which makes it live.
/// Buffers and textures count by their address, so whoever fills one that a draw names with other
/// content adds that content too.
class CDrawFingerprint {
public:
    void AddBytes(std::span<const std::byte> bytes);
    /// Of a type without padding, so that equal values are equal bytes: padding would only make
    /// equal frames look different.
    template <typename T>
    requires std::is_trivially_copyable_v<T>
    void Add(const T& value) { AddBytes(std::as_bytes(std::span(&value, 1))); }
    template <typename T>
    void AddEach(std::span<const T> values) {
        AddBytes(std::as_bytes(values));
    }
    void Add(const DrawDesc& draw);

    void MarkLive() { m_bLive = true; }
    bool IsLive() const { return m_bLive; }

    bool operator==(const CDrawFingerprint&) const = default;

private:
    uint64_t m_ulHash = 0;
    bool m_bLive = false;
};
