#pragma once

#include "tethra/driver_tethra/link/trlpacketformat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// What the headset takes from the PC's connection text "~A~B~w,l,q~~~~" + tag + key: the port
/// of the PC's data link (B), the transport mode and the key part behind the seventh '~'.
struct ConnectionString_t {
    uint16_t usPortA = 0;
    uint16_t usPortB = 0;
    bool bWirelessHost = false;
    bool bWorkstationLocked = false;
    bool bQoSOff = true;
    ETRLTransportMode eMode = TRLTransportMode_Unknown;
    /// The tag and its key ("AES0" + 44 characters), as the link's key text carries it.
    std::string sKeyPart;

    /// None for a text that is not of this form or names no known mode.
    static std::optional<ConnectionString_t> Parse(std::string_view svText);
};
