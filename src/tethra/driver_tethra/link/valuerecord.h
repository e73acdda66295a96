#pragma once

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/trlrecord.h"

#include <cstdint>

/// The session record type that carries values between the two ends.
constexpr uint8_t k_unValueRecordType = 13;

/// Whether a received record carries values.
inline bool IsValueRecord(const TRLRecord_t& record) {
    return record.header.unClass == TRLRecordClass_Session &&
           record.header.unType == k_unValueRecordType;
}

/// The next record of values to send: what the transport has to say, at most a record's room.
TRLRecordPtr BuildValueRecord(CVariableTransport& values);
