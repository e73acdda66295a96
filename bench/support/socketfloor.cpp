/*
 * Holds both ends of a round trip over a bare local socket, one Payload_t each way, and the
 * pinning of a thread to one processor. One end must be echoing while the other sends and then
 * blocks for the answer.
 */
#include "support/socketfloor.h"

#include <sched.h>
#include <stdexcept>
#include <sys/socket.h>

namespace bench {

void KeepToProcessor(int nOrdinal) {
    cpu_set_t allowed, chosen;
    sched_getaffinity(0, sizeof(allowed), &allowed);
    CPU_ZERO(&chosen);
    // Ordinals wrap round the allowed processors: with 2, 3, 6 and 7 allowed, 5 becomes 1 and
    // picks processor 3. The countdown then passes below zero, so no second one is chosen.
    nOrdinal %= CPU_COUNT(&allowed);
    for (int nProcessor = 0; nProcessor < CPU_SETSIZE; ++nProcessor) {
        if (CPU_ISSET(nProcessor, &allowed) && nOrdinal-- == 0)
            CPU_SET(nProcessor, &chosen);
    }
    sched_setaffinity(0, sizeof(chosen), &chosen);
}

void EchoBareSocket(const os::CLocalSocket& socket) {
    const int nSocket = socket.Descriptor().Get();
    Payload_t payload;
    while (recv(nSocket, &payload, sizeof(payload), 0) > 0 &&
           send(nSocket, &payload, sizeof(payload), 0) > 0) {
    }
}

void MakeBareRoundTrip(const os::CLocalSocket& socket) {
    const int nSocket = socket.Descriptor().Get();
    Payload_t payload{};
    if (send(nSocket, &payload, sizeof(payload), 0) != sizeof(payload) ||
        recv(nSocket, &payload, sizeof(payload), 0) != sizeof(payload)) {
        throw std::runtime_error("A bare round trip failed");
    }
}

} // namespace bench
