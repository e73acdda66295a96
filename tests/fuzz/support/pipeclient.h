#pragma once

#include "generated_proto/vrmsgtype.h"

#include <initializer_list>
#include <string_view>

namespace fuzz {

/// Connects to the pipe as a client does, completes the handshake, and writes the bytes as they
/// are: message headers and payloads, well formed or not. Then it closes its sending side and
/// reads whatever comes back until the server ends the connection, so that the server has dealt
/// with all of it when this returns. The bytes end before the first message of a type that is
/// left out; those act on processes outside the one being fuzzed.
void TalkThroughPipe(std::string_view svPipeName, std::string_view svBytes,
                     std::initializer_list<VRMsgType> leftOut);

/// Keeps the server from shutting down while nobody else is connected: a server that quits tells
/// its clients to quit, and kills those that do not, which would be this process. Aborts when the
/// server does not admit it.
void KeepServerAlive();

} // namespace fuzz
