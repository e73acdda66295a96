/*
 * Feeds the send and acknowledge events of a session into the frame statistics, and sends a
 * periodic row about the session through a mailbox. It is also the source that both helpers read
 * from: m_frames calls back for clock times and headset writes, and m_row for facts about link,
 * network and input. Nearly all of those answers are fetched from the server when asked; the
 * network facts are a copy, refreshed just before a row is made.
 */
#include "tethra/driver_tethra/session/trlsessionframestatistics.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trldatalinkudp.h"
#include "tethra/driver_tethra/session/trllinkpaths.h"
#include "tethra/driver_tethra/session/trlserver.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/mailbox/vrmailboxbase.h"
#include "vrcore/timer.h"

TRLSessionFrameStatistics::TRLSessionFrameStatistics(
    TRLServer& server, const TRLStatsTable& table, const CVRMailboxBase& mailbox,
    std::function<TRLRowNetworkFacts_t()> readNetwork)
    : m_server(server), m_mailbox(mailbox), m_frames(*this, table),
      m_readNetwork(std::move(readNetwork)) {}

void TRLSessionFrameStatistics::OnTick(uint32_t unItemTime, double flServerPass,
                                       double flClientPass) {
    m_frames.UpdatePacketPass(unItemTime, flClientPass, flServerPass);
}

void TRLSessionFrameStatistics::OnFrameAck(const TRLRecord_t& record) {
    m_frames.OnFrameAck(record.Wire());
}

void TRLSessionFrameStatistics::OnFrameSendStart(uint32_t unFrameId, uint32_t unSendId,
                                                 uint32_t unTime) {
    // Send ids are kept in 16 bits and wrap, so 65537 is recorded as 1.
    m_frames.OnFrameSendStart(unFrameId, static_cast<uint16_t>(unSendId), unTime);
}

void TRLSessionFrameStatistics::OnFrameSendDone(uint32_t unFrameId, uint32_t unTime) {
    m_frames.OnFrameSendDone(unFrameId, unTime);
}

void TRLSessionFrameStatistics::UpdateOGSStatistics() {
    if (!m_mailbox.IsRegistered() || m_row.IsSwitchedOff() || !IsHeadsetActive())
        return;
    const double flNow = GetSecondsSinceStart();
    // Called more often than rows are due; until the interval since the last row has passed,
    // nothing is read or sent.
    if (flNow - m_row.GetLastRowTime() < TRLSessionRow::k_flIntervalSeconds)
        return;
    // Must come before the row's update, which reads m_network back through this object. Waiting
    // until a row is due spares the read on other calls, and without a reader the facts keep their
    // defaults.
    if (m_readNetwork)
        m_network = m_readNetwork();
    m_row.Update(flNow, *this, m_frames, m_mailbox);
}

uint32_t TRLSessionFrameStatistics::HeadsetToPcTime(uint32_t unHeadsetTime) const {
    return m_server.Clock().RemoteToLocal(unHeadsetTime);
}

int32_t TRLSessionFrameStatistics::GetRoundTrip() const {
    return m_server.Clock().GetRoundTrip();
}

int32_t TRLSessionFrameStatistics::GetLatencyPeak() const {
    return m_server.Clock().GetLatencyPeak();
}

int32_t TRLSessionFrameStatistics::GetFramePeriod() const {
    return static_cast<int32_t>(m_server.GetFramePeriod());
}

uint32_t TRLSessionFrameStatistics::GetPhaseReference() const {
    return m_server.GetVsyncReference();
}

void TRLSessionFrameStatistics::WriteHeadsetPath(const char* pchPath, float flValue) {
    const DriverHostInterfaces_t& interfaces = m_server.Host().Interfaces();
    if (!interfaces.pPaths || !interfaces.pProperties || !IsHeadsetActive())
        return;
    // Device index 0 is the headset.
    const vr::PropertyContainerHandle_t ulHeadset =
        interfaces.pProperties->DeviceIndexToPropertyContainer(0);
    vr::CPathAccessor(interfaces.pPaths).Set(ulHeadset, pchPath, flValue);
}

void TRLSessionFrameStatistics::OnFrameShown(uint32_t unSubmitTime) {
    // Both clocks are CLOCK_MONOTONIC: the submit time's age takes it to the full counter, on
    // which a frame shown before any pause is older than one shown after it.
    const int64_t nMicroseconds =
        TRLGetMicroseconds() - TRLMicrosecondsBetween(unSubmitTime, TRLGetMicroseconds32());
    const auto ulTicks = static_cast<uint64_t>(nMicroseconds) * 1000;
    // The published time never goes back: a frame reported late or twice is dropped here.
    if (ulTicks <= m_ulShownPresentTicks)
        return;
    m_ulShownPresentTicks = ulTicks;
    SetLinkStreamShownPresentTime(m_server.Host().Interfaces().pPaths, ulTicks);
}

bool TRLSessionFrameStatistics::IsHeadsetActive() const {
    ITRLHeadsetDevice* pHeadset = m_server.Host().GetHeadset();
    return pHeadset && pHeadset->IsActivated();
}

std::string TRLSessionFrameStatistics::GetRequestedEncryptionMode() const {
    return m_server.Args().sReqEncMode;
}

std::optional<bool> TRLSessionFrameStatistics::GetLinkQoS() const {
    // No current link and a link of another type both give no value, which keeps "unknown" apart
    // from a UDP link that has QoS off.
    const auto* pLink = dynamic_cast<const TRLDataLinkUDP*>(m_server.GetCurrentLink());
    return pLink ? std::optional<bool>(pLink->IsQoSInUse()) : std::nullopt;
}

int32_t TRLSessionFrameStatistics::GetControllerClicks() const {
    return static_cast<int32_t>(m_server.GetControllerPresses());
}

int32_t TRLSessionFrameStatistics::GetHandTrackingClicks() const {
    return static_cast<int32_t>(m_server.GetHandTrackingPresses());
}

int32_t TRLSessionFrameStatistics::GetHeadsetButtonChanges() const {
    return static_cast<int32_t>(m_server.GetSystemButtonChanges());
}
