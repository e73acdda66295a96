#include "pylonradio/dezedozuclient.h"

extern "C" __attribute__((visibility("default"))) IBaseStationWireless*
PylonRadio_GetBaseStationWirelessInterface(int /*nUnused*/) {
    return &pylonradio::CDezeDozuClient::Instance();
}
