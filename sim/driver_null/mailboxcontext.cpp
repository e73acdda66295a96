/*
 * Puts the mailbox lookup in place on construction and clears it on destruction; the lookup keeps
 * a pointer to the driver context, which must therefore outlive the object.
 */
#include "driver_null/mailboxcontext.h"

#include "tandril/mailbox.h"
#include "vrcommon/context/interfacecontext.h"

#include <string_view>

CMailboxContext::CMailboxContext(vr::IVRDriverContext& context) {
    InitInterfaceContext(
        [pContext = &context](const char* pchVersion) -> void* {
            const bool bNeeded = std::string_view(pchVersion) == vr::IVRMailbox_Version;
            return bNeeded ? pContext->GetGenericInterface(pchVersion) : nullptr;
        },
        false);
}

CMailboxContext::~CMailboxContext() {
    ClearInterfaceContext();
}
