#pragma once

#include <cstddef>

namespace support {

/// How many messages the threads of this process have sent so far through the sockets that it
/// connected to other processes: every pipe sends with send, or with sendmsg when it passes a
/// descriptor. What it answers on the sockets that it accepted is left out: those answer another
/// process, whose own pace decides when it asks (the compositor fetches a shared texture's memory
/// from its owner's broker when it first opens it).
///
/// A program that calls this replaces send and sendmsg for the whole process.
size_t GetSentMessages();

} // namespace support
