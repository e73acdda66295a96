#include "statuspanel/core/secondinstancerecords.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

/// Where the end byte lies; nothing when no end byte lies inside the segment.
std::optional<size_t> FindEndByte(std::span<const uint8_t> segment) {
    size_t unOffset = 0;
    while (unOffset < segment.size() && segment[unOffset] != 0)
        unOffset += 1 + size_t{segment[unOffset]};
    if (unOffset >= segment.size())
        return std::nullopt;
    return unOffset;
}

} // namespace

EAppendRecord AppendSecondInstanceRecord(std::span<uint8_t> segment, std::string_view svText) {
    if (svText.empty())
        return EAppendRecord::Empty;
    if (svText.size() > k_unMaxSecondInstanceRecord)
        return EAppendRecord::TooLong;
    const std::optional<size_t> unEnd = FindEndByte(segment);
    // The length byte, the text and the new end byte.
    if (!unEnd || segment.size() - *unEnd < svText.size() + 2)
        return EAppendRecord::NoRoom;
    uint8_t* pRecord = segment.data() + *unEnd;
    std::copy(svText.begin(), svText.end(), pRecord + 1);
    pRecord[1 + svText.size()] = 0;
    // The length last: the reader looks at the first one without the lock.
    std::atomic_ref<uint8_t>(pRecord[0])
        .store(static_cast<uint8_t>(svText.size()), std::memory_order_release);
    return EAppendRecord::Appended;
}

std::vector<std::string> ReadSecondInstanceRecords(std::span<const uint8_t> segment) {
    std::vector<std::string> records;
    size_t unOffset = 0;
    while (unOffset < segment.size() && segment[unOffset] != 0) {
        const size_t unLength = segment[unOffset];
        if (segment.size() - unOffset - 1 < unLength)
            break;
        const auto* pText = reinterpret_cast<const char*>(segment.data() + unOffset + 1);
        records.emplace_back(pText, unLength);
        unOffset += 1 + unLength;
    }
    return records;
}

const char* AppendRecordResultName(EAppendRecord eResult) {
    switch (eResult) {
    case EAppendRecord::Appended:
        return "appended";
    case EAppendRecord::Empty:
        return "empty";
    case EAppendRecord::TooLong:
        return "longer than 255 bytes";
    case EAppendRecord::NoRoom:
        return "no room left in the segment";
    }
    return "?";
}
