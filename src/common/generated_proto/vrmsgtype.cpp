/*
 * Turns a message number into text for a log line. The switch is generated from VR_MESSAGE_TYPES:
 * a NAMED entry becomes a case that returns its own spelling, and any other number falls through
 * to a formatted text.
 */
#include "generated_proto/vrmsgtype.h"

#include <cstdio>

const char* VRMsgTypeToString(uint32_t unType) {
    switch (unType) {
#define VR_MESSAGE_CASE(name, number)                                                              \
    case name:                                                                                     \
        return #name;
// Expands to nothing, so a NUMBERED type gets no case: 127 comes out as "Unknown VRMsgType (127)".
// VRMsg_None is not in the list and likewise gives "Unknown VRMsgType (0)".
#define VR_MESSAGE_SKIP(name, number)
        VR_MESSAGE_TYPES(VR_MESSAGE_CASE, VR_MESSAGE_SKIP)
#undef VR_MESSAGE_SKIP
#undef VR_MESSAGE_CASE
    }
    // One buffer per thread, so threads do not overwrite each other's text, but two unnamed types
    // in one log statement would share it. The longest text, with an 11-character negative number,
    // takes 32 bytes with its terminator.
    thread_local char t_szUnknown[40];
    // Printed as signed: a number from 2^31 up shows as negative, so 0xFFFFFFFF reads -1.
    std::snprintf(t_szUnknown, sizeof(t_szUnknown), "Unknown VRMsgType (%d)",
                  static_cast<int32_t>(unType));
    return t_szUnknown;
}
