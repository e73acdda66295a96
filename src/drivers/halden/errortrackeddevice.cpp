#include "drivers/halden/errortrackeddevice.h"

void CErrorTrackedDevice::DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) {
    if (pchResponse && unResponseSize > 0)
        pchResponse[0] = 0;
}
