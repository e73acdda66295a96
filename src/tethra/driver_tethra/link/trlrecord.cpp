/*
 * Allocates link records as single calloc blocks sized to the header plus the payload asked for,
 * and copies them into blocks of the same kind.
 */
#include "tethra/driver_tethra/link/trlrecord.h"

#include <cstring>

TRLRecordPtr TRLNewRecord(uint8_t unClass, uint8_t unType, uint16_t usSequence, uint16_t usLength) {
    if (usLength > k_unTRLMaxRecordPayload)
        return nullptr;
    // The block is smaller than TRLRecord_t when usLength is below 1024, so a record must not be
    // copied by value: 10 payload bytes give an 18-byte block.
    auto* pRecord = static_cast<TRLRecord_t*>(std::calloc(1, sizeof(TRLRecordHeader_t) + usLength));
    if (!pRecord)
        return nullptr;
    pRecord->header = {unClass, unType, usSequence, usLength, 0};
    return TRLRecordPtr(pRecord);
}

TRLRecordPtr TRLCopyRecord(const TRLRecord_t& record) {
    TRLRecordPtr pCopy = TRLNewRecord(record.header.unClass, record.header.unType,
                                      record.header.usSequence, record.header.usLength);
    if (pCopy)
        std::memcpy(pCopy.get(), &record, record.WireSize());
    return pCopy;
}
