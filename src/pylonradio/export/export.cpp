#include "pylonradio/htcdezedozuclient.h"

extern "C" __attribute__((visibility("default"))) IBaseStationWireless*
PylonRadio_GetBaseStationWirelessInterface(int /*nUnused*/) {
    return &pylonradio::CHTCDezeDozuClient::Instance();
}
