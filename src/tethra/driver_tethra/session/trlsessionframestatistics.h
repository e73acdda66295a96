#pragma once

#include "tethra/driver_tethra/session/itrlframestatistics.h"
#include "tethra/driver_tethra/session/itrlframestatshost.h"
#include "tethra/driver_tethra/session/itrlsessionrowsource.h"
#include "tethra/driver_tethra/session/trlframestats.h"
#include "tethra/driver_tethra/session/trlsessionrow.h"
#include "tethra/driver_tethra/session/trlstatstable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CVRMailboxBase;
class TRLServer;

/// The network the PC reaches its router through, as the session row reports it.
struct TRLRowNetworkFacts_t {
    bool bWirelessHost = false;
    std::string sHostMacPrefix;
    std::string sRouterMacPrefix;
};

/// The session server's frame times and its statistics row. The row goes out through the
/// session server's mailbox, with the network facts read afresh for each row.
class TRLSessionFrameStatistics final : public ITRLFrameStatistics,
                                        private ITRLFrameStatsHost,
                                        private ITRLSessionRowSource {
public:
    TRLSessionFrameStatistics(TRLServer& server, const TRLStatsTable& table,
                              const CVRMailboxBase& mailbox,
                              std::function<TRLRowNetworkFacts_t()> readNetwork);

    void OnTick(uint32_t unItemTime, double flServerPass, double flClientPass) override;
    void OnFrameAck(const TRLRecord_t& record) override;
    void OnFrameSendStart(uint32_t unFrameId, uint32_t unSendId, uint32_t unTime) override;
    void OnFrameSendDone(uint32_t unFrameId, uint32_t unTime) override;
    void UpdateOGSStatistics() override;

    TRLFrameStats& Frames() { return m_frames; }

private:
    // ITRLFrameStatsHost.
    uint32_t HeadsetToPcTime(uint32_t unHeadsetTime) const override;
    int32_t GetRoundTrip() const override;
    int32_t GetLatencyPeak() const override;
    int32_t GetFramePeriod() const override;
    uint32_t GetPhaseReference() const override;
    void WriteHeadsetPath(const char* pchPath, float flValue) override;
    void OnFrameShown(uint32_t unSubmitTime) override;

    // ITRLSessionRowSource.
    bool IsHeadsetActive() const override;
    bool IsWirelessHost() const override { return m_network.bWirelessHost; }
    std::string GetHostMacPrefix() const override { return m_network.sHostMacPrefix; }
    std::string GetRouterMacPrefix() const override { return m_network.sRouterMacPrefix; }
    std::string GetRequestedEncryptionMode() const override;
    int32_t GetEncoderQueueOverflows() const override { return 0; }
    std::optional<bool> GetLinkQoS() const override;
    int32_t GetControllerClicks() const override;
    int32_t GetHandTrackingClicks() const override;
    int32_t GetHeadsetButtonChanges() const override;

    TRLServer& m_server;
    const CVRMailboxBase& m_mailbox;
    TRLFrameStats m_frames;
    TRLSessionRow m_row;
    std::function<TRLRowNetworkFacts_t()> m_readNetwork;
    TRLRowNetworkFacts_t m_network;
    /// The present time of the newest frame that the headset has shown, as the performance
    /// counter; the receive thread's alone.
    uint64_t m_ulShownPresentTicks = 0;
};
