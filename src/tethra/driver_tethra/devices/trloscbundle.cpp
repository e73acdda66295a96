/*
 * Builds an Open Sound Control datagram in place. The constructor writes the 16-byte head,
 * AddMessage appends behind m_unPosition, and Datagram returns a view of what was written. The
 * private Put functions check the space before they write and advance the position by multiples of
 * 4, so messages stay aligned. When one of them fails, AddMessage moves the position back, so a
 * partial message is not sent.
 */
#include "tethra/driver_tethra/devices/trloscbundle.h"

#include <bit>
#include <cstring>

namespace {

constexpr char k_bundleHead[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
constexpr size_t k_unTimeTagSize = 8;

// Rounds up past the end so that text gets its terminating zero: 3 becomes 4, 4 becomes 8, and 0
// becomes 4.
size_t Padded(size_t unSize) {
    return (unSize + 4) & ~size_t(3);
}

} // namespace

TRLOscBundle::TRLOscBundle() {
    std::memcpy(m_buffer.data(), k_bundleHead, sizeof(k_bundleHead));
    std::memset(m_buffer.data() + sizeof(k_bundleHead), 0, k_unTimeTagSize);
    m_unHeaderSize = sizeof(k_bundleHead) + k_unTimeTagSize;
    m_unPosition = m_unHeaderSize;
}

bool TRLOscBundle::Put32(uint32_t unValue) {
    if (m_unPosition >= k_unCapacity - 4)
        return false;
    // The format is big-endian, so the bytes are swapped from the PC's little-endian order.
    const uint32_t unBig = __builtin_bswap32(unValue);
    std::memcpy(m_buffer.data() + m_unPosition, &unBig, 4);
    m_unPosition += 4;
    return true;
}

bool TRLOscBundle::PutPadded(std::span<const std::byte> bytes) {
    // At least one zero byte follows, then zeros up to a multiple of 4.
    const size_t unPadded = Padded(bytes.size());
    if (m_unPosition + unPadded >= k_unCapacity)
        return false;
    // Empty input may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(m_buffer.data() + m_unPosition, bytes.data(), bytes.size());
    // The buffer is not cleared at construction and may hold bytes of a message that was taken
    // back, so the padding has to be written.
    std::memset(m_buffer.data() + m_unPosition + bytes.size(), 0, unPadded - bytes.size());
    m_unPosition += unPadded;
    return true;
}

bool TRLOscBundle::PutText(std::string_view svText) {
    return PutPadded(std::as_bytes(std::span(svText.data(), svText.size())));
}

// A missing argument, or one of another type than the tag asks for, is written as zero, empty text
// or an empty blob.
int TRLOscBundle::PutArgument(char chTag, const Argument_t* pArgument) {
    switch (chTag) {
    case 'T':
    case 'F':
    case 'N':
    case 'I':
        return k_nOk;
    case 'f': {
        const double* pflValue = pArgument ? std::get_if<double>(pArgument) : nullptr;
        const float flValue = pflValue ? static_cast<float>(*pflValue) : 0.0f;
        return Put32(std::bit_cast<uint32_t>(flValue)) ? k_nOk : k_nFull;
    }
    case 'i':
    case 'c':
    case 'r': {
        const int32_t* pnValue = pArgument ? std::get_if<int32_t>(pArgument) : nullptr;
        return Put32(static_cast<uint32_t>(pnValue ? *pnValue : 0)) ? k_nOk : k_nFull;
    }
    case 's': {
        const auto* psvValue = pArgument ? std::get_if<std::string_view>(pArgument) : nullptr;
        return PutText(psvValue ? *psvValue : std::string_view()) ? k_nOk : k_nFull;
    }
    case 'b': {
        const auto* pBytes =
            pArgument ? std::get_if<std::span<const std::byte>>(pArgument) : nullptr;
        const std::span<const std::byte> bytes = pBytes ? *pBytes : std::span<const std::byte>();
        if (!Put32(static_cast<uint32_t>(bytes.size())))
            return k_nFull;
        // Unlike text, a blob needs no terminator because its size precedes it: 4 bytes stay 4 and
        // 5 become 8.
        const size_t unPadded = (bytes.size() + 3) & ~size_t(3);
        if (m_unPosition + unPadded >= k_unCapacity)
            return k_nFull;
        if (!bytes.empty())
            std::memcpy(m_buffer.data() + m_unPosition, bytes.data(), bytes.size());
        std::memset(m_buffer.data() + m_unPosition + bytes.size(), 0, unPadded - bytes.size());
        m_unPosition += unPadded;
        return k_nOk;
    }
    default:
        return k_nBadMessage;
    }
}

int TRLOscBundle::AddMessage(std::string_view svAddress, std::string_view svTags,
                             std::initializer_list<Argument_t> arguments) {
    if (m_bFailed)
        return k_nFull;
    if (!svAddress.starts_with('/') || !svTags.starts_with(','))
        return k_nBadMessage;
    const size_t unStart = m_unPosition;
    const auto Fail = [&](int nResult) {
        m_unPosition = unStart;
        // A bad tag costs just its own message; running out of space closes the bundle to later
        // ones.
        m_bFailed = nResult == k_nFull;
        return nResult;
    };
    // The zero holds the place of the size, which is known after the arguments are written.
    if (!Put32(0) || !PutText(svAddress) || !PutText(svTags))
        return Fail(k_nFull);
    const Argument_t* pArgument = arguments.begin();
    for (char chTag : svTags.substr(1)) {
        const bool bTakes = chTag != 'T' && chTag != 'F' && chTag != 'N' && chTag != 'I';
        // Tags without data consume no argument, so the next value goes to the next tag that takes
        // one.
        const Argument_t* pThis = bTakes && pArgument != arguments.end() ? pArgument : nullptr;
        if (const int nResult = PutArgument(chTag, pThis); nResult != k_nOk)
            return Fail(nResult);
        if (pThis)
            ++pArgument;
    }
    // The size leaves out its own 4 bytes: "/a" with ",f" and one float gives 4 + 4 + 4 = 12.
    const auto unSize = static_cast<uint32_t>(m_unPosition - unStart - 4);
    const uint32_t unBig = __builtin_bswap32(unSize);
    std::memcpy(m_buffer.data() + unStart, &unBig, 4);
    return k_nOk;
}

std::span<const std::byte> TRLOscBundle::Datagram() const {
    // A head without messages counts as nothing to send. Otherwise the view points into this
    // object and must not outlive it.
    if (m_unPosition == m_unHeaderSize)
        return {};
    return std::span(m_buffer).first(m_unPosition);
}
