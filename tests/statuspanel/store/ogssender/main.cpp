// ogssender JSON: connects as a background application and sends the JSON text to the mailbox
// "ogs". Exits 0 once it was delivered, 1 when the text is no JSON object, 2 when it could not be
// sent.

#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcore/json.h"

#include <cstdio>

int main(int nArgc, char** ppchArgv) {
    Json::Value message;
    if (nArgc != 2 || Json_ParseString(ppchArgv[1], message) != JsonResult_Ok ||
        !message.isObject()) {
        std::fprintf(stderr, "usage: ogssender JSON-OBJECT\n");
        return 1;
    }
    if (vr::VR_Init(vr::VRApplication_Background) != vr::VRInitError_None)
        return 2;
    InitInterfaceContext(
        [](const char* pchName) { return vr::VR_GetGenericInterface(pchName, nullptr); }, false);
    int nResult = 2;
    {
        CVRMailbox sender;
        if (sender.Register("ogssender") == vr::VRMailboxError_None &&
            sender.SendJsonMessage("ogs", message) == vr::VRMailboxError_None)
            nResult = 0;
    }
    ClearInterfaceContext();
    vr::VR_ShutdownInternal();
    return nResult;
}
