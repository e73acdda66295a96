// The station operations over the air (scan, properties, commands and the second-generation
// update) answer here as an error until they are built on the second-generation protocol; the
// link, its supervision and the first-generation update are complete.

#include "pylonradio/dezedozuclient.h"

namespace pylonradio {

class CSecureDfu {};

CDezeDozuClient::CDezeDozuClient() = default;
CDezeDozuClient::~CDezeDozuClient() = default;

namespace {

BaseStationWirelessResult_t NotAvailable(CDezeDozuClient& client, const char* pchName) {
    client.LogMessage(3, "%s: Not available in this build.\n", pchName);
    return {BaseStationWireless_Error, 0};
}

} // namespace

BaseStationWirelessResult_t CDezeDozuClient::BS_Scan(const std::string&,
                                                     const std::vector<std::string>&, int, int,
                                                     std::vector<BaseStationScanRecord>*) {
    return NotAvailable(*this, "BS_Scan");
}

BaseStationWirelessResult_t CDezeDozuClient::BS_ReadProperties(int, const std::string&, uint32_t,
                                                               uint32_t, bool, Json::Value*) {
    return NotAvailable(*this, "BS_ReadProperties");
}

BaseStationWirelessResult_t CDezeDozuClient::BS1_PowerManagement(const std::string&, uint32_t,
                                                                 EPowerState_t) {
    return NotAvailable(*this, "BS1_SetPowerState");
}

BaseStationWirelessResult_t CDezeDozuClient::BS1_Identify(const std::string&, uint32_t) {
    return NotAvailable(*this, "BS1_Identify");
}

BaseStationWirelessResult_t CDezeDozuClient::BS2_SetPowerState(const std::string&, EPowerState_t) {
    return NotAvailable(*this, "BS2_SetPowerState");
}

BaseStationWirelessResult_t CDezeDozuClient::BS2_SetSyncOnBeamChannel(const std::string&, int) {
    return NotAvailable(*this, "BS2_SetSyncOnBeamChannel");
}

BaseStationWirelessResult_t CDezeDozuClient::BS2_Identify(const std::string&) {
    return NotAvailable(*this, "BS2_Identify");
}

BaseStationWirelessResult_t CDezeDozuClient::BS2_PerformDFU(const std::string&, int32_t,
                                                            const std::string&, bool) {
    return NotAvailable(*this, "BS2_PerformDFU");
}

} // namespace pylonradio
