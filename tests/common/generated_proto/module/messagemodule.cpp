// A library that holds message classes, as the client library does.

#include "generated_proto/vr_path_messages.pb.h"

/// How many calls this copy of the library has had, or -1 when the path did not survive.
extern "C" [[gnu::visibility("default")]] int RoundTripPath(const char* pchPath) {
    static int s_nCalls = 0;
    CVRMsg_Path_StringToHandle sent, received;
    sent.set_path(pchPath);
    const bool bParsed = received.ParseFromString(sent.SerializeAsString());
    return bParsed && received.path() == pchPath ? ++s_nCalls : -1;
}
