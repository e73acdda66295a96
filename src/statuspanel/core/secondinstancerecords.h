#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The command lines that second starts leave for the running instance: records of one length byte
// (1 to 255) followed by that many bytes of UTF-8, ended by a 0 byte where the next length would
// stand. An empty list is a 0 at offset 0. Another process wrote the bytes, so every record is
// checked against the end of the segment.

enum class EAppendRecord {
    Appended,
    Empty,   ///< There is nothing to forward.
    TooLong, ///< Longer than one length byte can count.
    NoRoom,  ///< The record and its end byte do not fit behind the records there.
};

inline constexpr size_t k_unMaxSecondInstanceRecord = 255;

/// Writes the text as a record over the end byte and a new end byte behind it, or nothing at all.
EAppendRecord AppendSecondInstanceRecord(std::span<uint8_t> segment, std::string_view svText);

/// The records in the order in which they were written, up to the end byte or the first one that
/// would run past the segment's end.
std::vector<std::string> ReadSecondInstanceRecords(std::span<const uint8_t> segment);

const char* AppendRecordResultName(EAppendRecord eResult);
