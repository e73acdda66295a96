#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pylonradio {

/// One attribute that a discovery reported.
struct GattAttributeRecord {
    /// 0 when the line carried no 16-bit identifier.
    uint16_t uuid16 = 0;
    /// 32 upper-case hexadecimal digits, no dashes; empty when the line carried none.
    std::string uuid128;
    /// A service's first handle.
    uint16_t handle = 0;
    /// A service's last handle; not set for other attributes.
    uint16_t endHandle = 0;
};

/// Each gives the first match and 0, DezeDozuError_InvalidArgument for an empty key or
/// DezeDozuError_NotFound. 128-bit keys compare without regard to case.
int32_t FindCharacteristicByUuid128(const std::string& sUuid,
                                    const std::vector<GattAttributeRecord>& records,
                                    uint16_t* pHandle);
int32_t FindAttributeByUuid16(uint16_t unUuid, const std::vector<GattAttributeRecord>& records,
                              uint16_t* pHandle);
int32_t FindServiceByUuid128(const std::string& sUuid,
                             const std::vector<GattAttributeRecord>& records, uint16_t* pFirst,
                             uint16_t* pLast);

/// The code of a "RET:" line.
bool VL2_ParseReturnCode(const std::string& sLine, int* pCode);
/// The first part times 256 plus the second; the third is read past but not used. Any character
/// separates, so "1.2.3" is 258 and "1.2" is 256 (its 2 is taken as the second separator).
int ParseVersionNumber(const std::string& sText);

} // namespace pylonradio
