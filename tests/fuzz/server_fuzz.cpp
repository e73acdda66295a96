// What a client may write on the server's pipe: message headers and payloads, parsed and handled
// by the server's own dispatch. The server runs in this process with the simulated headset, its
// main loop on a thread of its own; each input is one connection.

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/pipeclient.h"
#include "fuzz/support/serverthread.h"
#include "vrcore/ipc/ipcpipe.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartServerThread(LUMETRA_FUZZ_RUNTIME_DIR);
    return 0;
}

extern "C" void FuzzTargetEnd() {
    fuzz::StopServerThread();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    // Asking the server to end or start other processes would end this one or leave strays, and
    // a property dump is written wherever the client names.
    fuzz::TalkThroughPipe(
        k_pchServerPipeName, fuzz::AsText(pData, unSize),
        {VRMsg_QuitProcessRequest, VRMsg_LaunchInternalProcess, VRMsg_WritePropertyDataToFile});
    return 0;
}
