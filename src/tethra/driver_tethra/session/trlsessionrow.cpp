/*
 * Builds a JSON row of session facts and frame statistics and sends it to a mailbox at a fixed
 * pace. Update decides from the time passed in whether a row is due, has BuildMessage gather the
 * fields, and hands the result to the mailbox. Between calls the object keeps just the time of the
 * last attempt and a switch that a failed send sets for good.
 */
#include "tethra/driver_tethra/session/trlsessionrow.h"

#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlframestats.h"

#include "vrcommon/mailbox/vrmailboxbase.h"
#include "vrcore/tracing.h"

Json::Value TRLSessionRow::BuildMessage(const ITRLSessionRowSource& source,
                                        const TRLFrameStats& frameStats) {
    Json::Value fields;
    fields["WirelessHost"] = source.IsWirelessHost();
    fields["HostMacPrefix"] = source.GetHostMacPrefix();
    fields["RouterMacPrefix"] = source.GetRouterMacPrefix();
    fields["ReqEncMode"] = source.GetRequestedEncryptionMode() + "_abw3";
    // The session keeps no wired flag: every session of this driver is wireless.
    fields["WiredSession"] = false;
    fields["EncQueueOverflows"] = source.GetEncoderQueueOverflows();
    fields["HistogramC"] = frameStats.m_logLatencyPeakHistogram.ToText();
    fields["HistogramH"] = frameStats.m_logPingHistogram.ToText();
    fields["FailHistC"] = frameStats.m_clientFailHistogram.ToText(10);
    fields["FailHistH"] = frameStats.m_serverFailHistogram.ToText(10);
    fields["EncTimeHist"] = frameStats.m_coarseEncodeToSendHistogram.ToText();
    // An unset optional leaves the field out of the row, so a reader can tell an unknown state
    // from false.
    if (const std::optional<bool> bQoS = source.GetLinkQoS())
        fields["QoSEnabled"] = *bQoS;
    fields["CtrlCClk"] = source.GetControllerClicks();
    fields["CtrlHClk"] = source.GetHandTrackingClicks();
    fields["CtrlFClk"] = source.GetHeadsetButtonChanges();

    Json::Value message;
    message["type"] = "session_ogs_row";
    message["table"] = "LumetraDriverTethra";
    message["session_id_field_name"] = "SessionID";
    message["fields"] = std::move(fields);
    return message;
}

bool TRLSessionRow::Update(double flSecondsSinceStart, const ITRLSessionRowSource& source,
                           const TRLFrameStats& frameStats, const CVRMailboxBase& mailbox) {
    VR_TRACE_SCOPE("TRLDriver::UpdateOGSStatistics", "%s", "");
    // An inactive headset leaves the last time as it was: if it turns active at 25 s with no row
    // sent yet, the next call sends one at once.
    if (m_bSwitchedOff || !source.IsHeadsetActive() ||
        flSecondsSinceStart - m_flLastRow < k_flIntervalSeconds)
        return false;
    // Counts from the actual time, not the due time: a row due at 20 s but sent at 20.4 s puts the
    // next at 30.4 s.
    m_flLastRow = flSecondsSinceStart;
    if (mailbox.SendJsonMessage("ogs", BuildMessage(source, frameStats)) !=
        vr::VRMailboxError_None) {
        TRLLogMessage(false, "Failed to send OGS row update\n");
        m_bSwitchedOff = true;
        return false;
    }
    return true;
}
