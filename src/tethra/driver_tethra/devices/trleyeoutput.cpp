/*
 * Passes the wearer's gaze and face on to the runtime's eye tracking component and, as OSC
 * messages over UDP, to a port on this machine. Each valid record updates the stored gaze and the
 * component at once; the OSC part follows only if a socket is open and the minimum send interval
 * has passed. Initialize() reads the settings and opens or closes the socket, and can be called
 * again when they change. One mutex guards the whole state: the entry points take it, while
 * Open(), UpdateInput() and the sending helpers take no lock and rely on their caller holding it.
 */
#include "tethra/driver_tethra/devices/trleyeoutput.h"

#include "tethra/driver_tethra/devices/trloscbundle.h"

#include "tethra/driver_tethra/link/trlclock.h"

#include "vrcore/log.h"

#include "os/clock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr char k_pchSection[] = "driver_tethra";
// The loopback address with its first octet in the high byte, so that datagrams stay on this
// machine.
constexpr uint32_t k_unLoopback = 0x7f000001;

/// The weights' names in record order; each goes to "/kv/xrfb/facew/" + name.
constexpr const char* k_weightNames[k_unTRLExpressionWeights] = {"BrowLowererL",
                                                                 "BrowLowererR",
                                                                 "CheekPuffL",
                                                                 "CheekPuffR",
                                                                 "CheekRaiserL",
                                                                 "CheekRaiserR",
                                                                 "CheekSuckL",
                                                                 "CheekSuckR",
                                                                 "ChinRaiserB",
                                                                 "ChinRaiserT",
                                                                 "DimplerL",
                                                                 "DimplerR",
                                                                 "EyesClosedL",
                                                                 "EyesClosedR",
                                                                 "EyesLookDownL",
                                                                 "EyesLookDownR",
                                                                 "EyesLookLeftL",
                                                                 "EyesLookLeftR",
                                                                 "EyesLookRightL",
                                                                 "EyesLookRightR",
                                                                 "EyesLookUpL",
                                                                 "EyesLookUpR",
                                                                 "InnerBrowRaiserL",
                                                                 "InnerBrowRaiserR",
                                                                 "JawDrop",
                                                                 "JawSidewaysLeft",
                                                                 "JawSidewaysRight",
                                                                 "JawThrust",
                                                                 "LidTightenerL",
                                                                 "LidTightenerR",
                                                                 "LipCornerDepressorL",
                                                                 "LipCornerDepressorR",
                                                                 "LipCornerPullerL",
                                                                 "LipCornerPullerR",
                                                                 "LipFunnelerLB",
                                                                 "LipFunnelerLT",
                                                                 "LipFunnelerRB",
                                                                 "LipFunnelerRT",
                                                                 "LipPressorL",
                                                                 "LipPressorR",
                                                                 "LipPuckerL",
                                                                 "LipPuckerR",
                                                                 "LipStretcherL",
                                                                 "LipStretcherR",
                                                                 "LipSuckLB",
                                                                 "LipSuckLT",
                                                                 "LipSuckRB",
                                                                 "LipSuckRT",
                                                                 "LipTightenerL",
                                                                 "LipTightenerR",
                                                                 "LipsToward",
                                                                 "LowerLipDepressorL",
                                                                 "LowerLipDepressorR",
                                                                 "MouthLeft",
                                                                 "MouthRight",
                                                                 "NoseWrinklerL",
                                                                 "NoseWrinklerR",
                                                                 "OuterBrowRaiserL",
                                                                 "OuterBrowRaiserR",
                                                                 "UpperLidRaiserL",
                                                                 "UpperLidRaiserR",
                                                                 "UpperLipRaiserL",
                                                                 "UpperLipRaiserR",
                                                                 "ToungeTipInterdental",
                                                                 "ToungeTipAlveolar",
                                                                 "FrontDorsalPalate",
                                                                 "MidDorsalPalate",
                                                                 "BackDorsalVelar",
                                                                 "ToungeOut",
                                                                 "ToungeRetreat"};
// Positions in k_weightNames and in the record's weights alike; they must follow if the record
// order changes.
constexpr size_t k_unEyesClosedL = 12;
constexpr size_t k_unEyesClosedR = 13;
/// The first weight of each face bundle after the first; the last ends at the table's end.
/// The lid block's addresses of each eye, the right eye's first.
struct LidAddresses_t {
    // Selects the weight that feeds this row: EyesClosedR when set, EyesClosedL otherwise.
    bool bRight;
    const char* pchLid;
    const char* pchExpandedSqueeze;
    const char* pchSqueezeToggle;
    const char* pchWidenToggle;
};
constexpr std::array<LidAddresses_t, 2> k_lidAddresses{{
    {true, "/avatar/parameters/RightEyeLid", "/avatar/parameters/RightEyeLidExpandedSqueeze",
     "/avatar/parameters/RightEyeSqueezeToggle", "/avatar/parameters/RightEyeWidenToggle"},
    {false, "/avatar/parameters/LeftEyeLid", "/avatar/parameters/LeftEyeLidExpandedSqueeze",
     "/avatar/parameters/LeftEyeSqueezeToggle", "/avatar/parameters/LeftEyeWidenToggle"},
}};

// Bundle i carries the weights from entry i up to, but not including, entry i + 1: five entries
// make four bundles of 21, 20, 22 and 7 weights. Keep the entries ascending and the weight count
// last, or weights are skipped.
constexpr size_t k_faceBundleStarts[] = {0, 21, 41, 63, k_unTRLExpressionWeights};
/// Tongue weights sent a second time under their correctly spelt names.
constexpr std::pair<size_t, const char*> k_tongueAliases[] = {
    {63, "/kv/xrfb/facew/TongueTipInterdental"},
    {64, "/kv/xrfb/facew/TongueTipAlveolar"},
    {68, "/kv/xrfb/facew/TongueOut"},
    {69, "/kv/xrfb/facew/TongueRetreat"},
};

/// 45 degrees is 1.0; NaN is 0.
double EyeAngle(float flAcross, float flForward) {
    // atan2 copes with a forward part of 0 or below: across 1 with forward 1 gives 1, with forward
    // 0 it gives 2.
    const double flAngle = std::atan2(flAcross, flForward) * 4 / std::numbers::pi;
    return std::isnan(flAngle) ? 0 : flAngle;
}

// The index picks both name and value, so the name table has to stay parallel to the record. It
// must be below k_unTRLExpressionWeights.
void AddWeight(TRLOscBundle& bundle, const TRLEyeExpressionRecord_t& record, size_t unWeight) {
    bundle.AddFloat(std::string("/kv/xrfb/facew/") + k_weightNames[unWeight],
                    record.weights[unWeight]);
}

} // namespace

// Rereads the settings. The face switch takes effect at once, but the socket is reopened only when
// useOSC or the out port changed, or with bForce; a new OSCInPort alone is not noticed here.
void TRLEyeOutput::Initialize(bool bForce) {
    const std::scoped_lock lock(m_mutex);
    m_bUseOSCFace = m_settings.GetBool(k_pchSection, "useOSCFace");
    const bool bUseOSC = m_settings.GetBool(k_pchSection, "useOSC");
    const int32_t nOutPort = m_settings.GetInt32(k_pchSection, "OSCOutPort");
    bool bReopen = false;
    // The old socket is closed before Open() runs, so that the same in port is free to be bound
    // again. The message is logged even if OSC is reopened right after.
    if (bUseOSC != m_bUseOSC || nOutPort != m_nOutPort || bForce) {
        m_socket.reset();
        m_destination.reset();
        LogInfo("TRLHMDDriver::InitializeOSC: OSC was disabled\n");
        bReopen = true;
    }
    // Stored before Open(), which takes the out port from the member.
    m_bUseOSC = bUseOSC;
    m_nOutPort = nOutPort;
    // With no change the socket that is already open stays in use.
    if (!m_bUseOSC || !bReopen)
        return;
    const int nResult = Open();
    if (nResult == 0)
        LogInfo("TRLHMDDriver::InitializeOSC: OSC was (re)initialized successfully. In Port: %i, "
                "Out Port: %i\n",
                m_settings.GetInt32(k_pchSection, "OSCInPort"), m_nOutPort);
    else
        LogInfo("TRLHMDDriver::InitializeOSC: OSC failed to initialize: %i\n", nResult);
}

// Returns 0 or one of the failure codes. The socket is set up in a local variable and moved to the
// member as the last step, so a failure leaves m_socket and m_destination empty, as Initialize()
// reset them.
int TRLEyeOutput::Open() {
    const int32_t nInPort = m_settings.GetInt32(k_pchSection, "OSCInPort");
    os::CResult<os::CUdpSocket> socket = os::CUdpSocket::Create();
    if (!socket)
        return k_nSocketFailed;
    // Checked before the casts to 16 bits, which would turn 65536 into port 0.
    if (nInPort < 0 || nInPort > 65535 || m_nOutPort < 0 || m_nOutPort > 65535)
        return k_nBindFailed;
    // In port 0 means no fixed local port: the bind is skipped.
    if (nInPort != 0) {
        if (!socket->AllowAddressReuse() ||
            !socket->Bind({.unHost = 0, .usPort = static_cast<uint16_t>(nInPort)}))
            return k_nBindFailed;
    }
    // Out port 0 still counts as success, but m_destination stays empty and Send() then drops
    // every datagram.
    if (m_nOutPort != 0) {
        const os::UdpAddress_t destination = {.unHost = k_unLoopback,
                                              .usPort = static_cast<uint16_t>(m_nOutPort)};
        if (!socket->Connect(destination))
            return k_nBindFailed;
        m_destination = destination;
    }
    m_socket.emplace(std::move(*socket));
    return 0;
}

// Governs the runtime component and the eye bundle from the next record on. The face bundles
// depend on useOSCFace instead, and Gaze() ignores this flag.
void TRLEyeOutput::SetShareEyeTrackingData(bool bShare) {
    const std::scoped_lock lock(m_mutex);
    m_bShareEyeTrackingData = bShare;
}

// A handle of 0 turns the component updates off.
void TRLEyeOutput::SetEyeTrackingComponent(vr::VRInputComponentHandle_t ulComponent) {
    const std::scoped_lock lock(m_mutex);
    m_ulEyeComponent = ulComponent;
}

// Gaze and time are read under one lock, so they belong to the same record. punTime may be null.
std::array<float, 3> TRLEyeOutput::Gaze(uint32_t* punTime) const {
    const std::scoped_lock lock(m_mutex);
    if (punTime)
        *punTime = m_unGazeTime;
    return m_gaze;
}

void TRLEyeOutput::OnEyeTrackingRecord(const TRLEyeExpressionRecord_t& record) {
    const std::scoped_lock lock(m_mutex);
    // An invalid record changes nothing: the last gaze and its time remain.
    if (record.unEyeValid == 0)
        return;
    m_gaze = record.gaze.Get();
    m_unGazeTime = TRLGetMicroseconds32();
    // Comes before the interval check, so the runtime gets every valid record even when OSC skips
    // it.
    UpdateInput(m_gaze);

    const int64_t nNow = os::GetTicks();
    // Records that arrive too early are dropped for OSC, not queued. m_bSentOnce lets the first
    // one through without comparing against a send time that was never set.
    if (!m_socket || !m_bUseOSC || (m_bSentOnce && nNow - m_nLastSendNs <= k_nMinSendIntervalNs))
        return;
    // The interval starts anew here even if the flags below let neither kind of bundle out.
    m_nLastSendNs = nNow;
    m_bSentOnce = true;
    if (m_bShareEyeTrackingData)
        SendEyeBundle(record);
    if (m_bUseOSCFace && record.HasFace())
        SendFaceBundles(record);
}

void TRLEyeOutput::UpdateInput(const std::array<float, 3>& gaze) {
    if (!m_ulEyeComponent)
        return;
    vr::EyeTrackingData_t data{};
    // Without sharing, the component is still updated, with its flags false and the gaze straight
    // ahead, so that it does not keep the last real gaze.
    data.vGazeTarget = {0, 0, -1};
    if (m_bShareEyeTrackingData) {
        data.bActive = data.bValid = data.bTracked = true;
        data.vGazeTarget = {gaze[0], gaze[1], gaze[2]};
    }
    // The 0 is the time offset: the data counts as current.
    m_input.UpdateEyeTrackingComponent(m_ulEyeComponent, &data, 0);
}

void TRLEyeOutput::SendEyeBundle(const TRLEyeExpressionRecord_t& record) {
    const auto [x, y, z] = record.gaze.Get();
    // Forward is -z, hence the negated z. The record has one gaze, so both eyes get the same
    // angles. The vertical one is inverted: y 0.5 with z -0.5 gives -1.
    const double flX = EyeAngle(x, -z);
    const double flY = -EyeAngle(y, -z);
    TRLOscBundle bundle;
    // An OSC type tag string has a comma and then one letter per argument, so the three f must
    // match three values.
    bundle.AddMessage("/kv/eyeTrackedGazePoint", ",fff", {double(x), double(y), double(z)});
    bundle.AddFloat("/avatar/parameters/LeftEyeX", flX);
    bundle.AddFloat("/avatar/parameters/LeftEyeY", flY);
    bundle.AddFloat("/avatar/parameters/RightEyeX", flX);
    bundle.AddFloat("/avatar/parameters/RightEyeY", flY);
    // One NaN component voids the whole vector. The stored gaze is cleared as well, so Gaze()
    // returns zeros until the next valid record.
    if (std::isnan(x) || std::isnan(y) || std::isnan(z)) {
        m_gaze = {0, 0, 0};
        bundle.AddMessage("/tracking/eye/CenterVecFull", ",fff", {0.0, 0.0, 0.0});
    } else {
        // Here z is sent with its sign turned, so forward is positive.
        bundle.AddMessage("/tracking/eye/CenterVecFull", ",fff",
                          {double(x), double(y), double(-z)});
    }
    // Stays 0, eyes open, when the record has no face; the lid messages are then left out
    // altogether.
    double flClosed = 0;
    if (record.HasFace()) {
        const float flLeft = record.weights[k_unEyesClosedL];
        const float flRight = record.weights[k_unEyesClosedR];
        for (const LidAddresses_t& eye : k_lidAddresses) {
            const float flLid = eye.bRight ? flRight : flLeft;
            bundle.AddFloat(eye.pchLid, flLid);
            // The lid weight grows as the eye closes. At 0.6 the squeeze value is 0.0 and its
            // toggle 1; at 0.3, and at exactly 0.5, they are 0.8 and 0.
            bundle.AddFloat(eye.pchExpandedSqueeze, flLid > 0.5f ? 0.0 : 0.8);
            bundle.AddInt(eye.pchSqueezeToggle, flLid > 0.5f ? 1 : 0);
            bundle.AddInt(eye.pchWidenToggle, 1);
        }
        // The smaller weight counts, so both eyes must close: 0.9 and 0.1 give 0.1, and a wink
        // hardly registers.
        flClosed = std::min(flLeft, flRight);
    }
    bundle.AddFloat("/tracking/eye/EyesClosedAmount", flClosed);
    Send(bundle.Datagram());
}

// Sends each range of k_faceBundleStarts as its own datagram, so a lost one costs only its own
// weights. The loop ends one entry early because the last entry is only an end mark.
void TRLEyeOutput::SendFaceBundles(const TRLEyeExpressionRecord_t& record) {
    for (size_t unBundle = 0; unBundle + 1 < std::size(k_faceBundleStarts); ++unBundle) {
        TRLOscBundle bundle;
        // The confidences travel once per record, in the first bundle.
        if (unBundle == 0) {
            bundle.AddFloat("/kv/xrfb/facec/LowerFace", record.flLowerFaceConfidence);
            bundle.AddFloat("/kv/xrfb/facec/UpperFace", record.flUpperFaceConfidence);
        }
        for (size_t unWeight = k_faceBundleStarts[unBundle];
             unWeight < k_faceBundleStarts[unBundle + 1]; ++unWeight)
            AddWeight(bundle, record, unWeight);
        // True for the last bundle only (3 + 2 == 5), the one that holds weights 63 to 69 and so
        // the tongue weights under their first names.
        if (unBundle + 2 == std::size(k_faceBundleStarts))
            for (const auto& [unWeight, pchAddress] : k_tongueAliases)
                bundle.AddFloat(pchAddress, record.weights[unWeight]);
        Send(bundle.Datagram());
    }
}

// Best effort: without a socket or destination the datagram is dropped silently, and a failed send
// is neither reported nor repeated, as a later record brings fresh values.
void TRLEyeOutput::Send(std::span<const std::byte> datagram) {
    if (datagram.empty() || !m_socket || !m_destination)
        return;
    (void)m_socket->SendTo(datagram, *m_destination);
}
