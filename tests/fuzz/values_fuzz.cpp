// Value payloads from the headset: the PC's transport takes them, answers, and whatever arrived
// whole reads back within its length; the same bytes as a device description keep every text
// inside its field.

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/trldevicerecords.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    // An exact copy, so that a read past the payload is one past a heap block.
    const std::vector<std::byte> payload(reinterpret_cast<const std::byte*>(pData),
                                         reinterpret_cast<const std::byte*>(pData) + unSize);
    CVariableTransport transport;
    // Listeners read what arrived, as the session's do.
    std::string sValue;
    for (ValueTransportID unId = 0; unId <= CVariableTransport::k_unMaxSettableId; ++unId)
        transport.AddVariableListener(
            unId,
            [&](ValueTransportID unHeard, bool bReceived) {
                if (bReceived && transport.GetVariableString(unHeard, sValue) < 0)
                    std::abort(); // a completed value is readable
            },
            nullptr);
    const uint32_t unWord = 7;
    transport.SetVariableEx(VTE_SERVER_SESSION_ID, &unWord, sizeof(unWord), false);

    transport.ProcessPayload(payload.data(), payload.size());
    std::array<std::byte, 1024> answer;
    if (transport.BuildPayload(answer.data(), answer.size()) > answer.size())
        std::abort();
    for (ValueTransportID unId = 0; unId < CVariableTransport::k_unTableSize; ++unId)
        if (transport.GetVariableString(unId, sValue) > static_cast<int32_t>(unSize))
            std::abort(); // no value holds more than arrived

    if (const auto description = TRLReadStaticProps(payload)) {
        if (std::strlen(description->deviceType.data()) >= description->deviceType.size() ||
            TRLSerialFromDescription(*description).size() >= description->serialNumber.size())
            std::abort();
    }
    return 0;
}
