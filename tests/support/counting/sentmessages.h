#pragma once

#include <cstddef>

namespace support {

/// How many messages the threads of this process have sent through sockets so far: every pipe
/// between processes is one, and sends with sendmsg, also when it passes a descriptor.
///
/// A program that calls this replaces sendmsg for the whole process.
size_t GetSentMessages();

} // namespace support
