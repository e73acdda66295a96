#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

/// A raw deflate stream (RFC 1951) at compression level 8: lazy match evaluation over hash chains
/// of 3-byte strings in a 32 KiB window, each block written stored, with the fixed codes or with
/// codes of its own, whichever is smallest.
///
/// The input is pulled through `Read` until it answers 0; the compressed bytes are pushed through
/// `Write` in pieces. Both run on the caller's thread.
class CDeflater {
public:
    /// Fills the span and gives the count of bytes put there; 0 ends the input, a negative count
    /// is a read error.
    using ReadFn_t = std::function<std::ptrdiff_t(std::span<uint8_t>)>;
    /// False stops the compression.
    using WriteFn_t = std::function<bool(std::span<const uint8_t>)>;

    CDeflater();
    ~CDeflater();
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;

    /// One whole stream. False when reading or writing failed or the compressor's own checks did
    /// not hold; what was written is then no valid stream.
    bool Compress(const ReadFn_t& read, const WriteFn_t& write);

private:
    struct State_t;
    std::unique_ptr<State_t> m_pState;
};
