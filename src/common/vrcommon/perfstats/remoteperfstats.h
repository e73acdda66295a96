#pragma once

#include "vrcommon/perfstats/frametimingrings.h"

#include <memory>

class CVRIPCSharedState;

/// One end of the link that shows a headset's frame timings on another machine. The compositor
/// sends to the address in lumetra/sendPerfStats, and the server receives on the one in
/// lumetra/recvPerfStats. With its setting empty, or after a logged failure, an end is idle.
///
/// Each UDP datagram is one vr::FrameTiming_t as a zlib stream of its own.
class CRemotePerfStats {
public:
    static constexpr uint16_t k_usPort = 9995;

    /// The rings lie in the shared block, which outlives this object.
    CRemotePerfStats(bool bReceive, const CVRIPCSharedState* pSharedState,
                     FrameTimingRings_t& rings);
    ~CRemotePerfStats();

    /// Sends the local records that were written since the last call, 32 at most.
    void Compress();

private:
    class CSender;
    class CReceiver;

    std::unique_ptr<CSender> m_pSender;
    std::unique_ptr<CReceiver> m_pReceiver;
};
