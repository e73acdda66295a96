/*
 * Packs waiting values into a session record: it is allocated with full room, then usLength is cut
 * to the size that BuildPayload returns.
 */
#include "tethra/driver_tethra/link/valuerecord.h"

TRLRecordPtr BuildValueRecord(CVariableTransport& values) {
    TRLRecordPtr pRecord =
        TRLNewRecord(TRLRecordClass_Session, k_unValueRecordType, 0, k_unTRLMaxRecordPayload);
    pRecord->header.usLength =
        static_cast<uint16_t>(values.BuildPayload(pRecord->payload, k_unTRLMaxRecordPayload));
    return pRecord;
}
