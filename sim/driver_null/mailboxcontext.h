#pragma once

#include "tandril/drivercontext.h"

/// The driver's way to the mailboxes while it lives: the interface lookup that vrcommon's mailbox
/// client uses, offering the mailbox interface alone.
class CMailboxContext {
public:
    explicit CMailboxContext(vr::IVRDriverContext& context);
    ~CMailboxContext();
    CMailboxContext(const CMailboxContext&) = delete;
    CMailboxContext& operator=(const CMailboxContext&) = delete;
};
