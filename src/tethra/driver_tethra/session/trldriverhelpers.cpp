#include "tethra/driver_tethra/session/trldriverhelpers.h"

#include <cstdio>
#include <cstdlib>

std::string FormatIPv4Endpoint(uint32_t unAddress, uint16_t usPort) {
    char szText[32];
    std::snprintf(szText, sizeof(szText), "%u.%u.%u.%u:%u", unAddress >> 24 & 0xFF,
                  unAddress >> 16 & 0xFF, unAddress >> 8 & 0xFF, unAddress & 0xFF, usPort);
    return szText;
}
