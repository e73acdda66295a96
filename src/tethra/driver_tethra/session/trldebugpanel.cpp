/*
 * Runs a diagnostic window for the driver: buttons and sliders that change live statistics or
 * reset the stream, and graphs of traffic, timing, latency and sound. Wake starts one window
 * thread, which waits for m_bActive and then loops: it creates or shows the window, pumps its
 * input and redraws the canvas. Callers steer that thread through m_bShown, m_bWantShown,
 * m_bActive and the m_bWake flag under m_wakeMutex. Slider callbacks write to the shared
 * statistics table, and Refresh reads the same table back to label the controls. Dump gathers the
 * same sources into files in the diagnostics folder.
 */
#include "tethra/driver_tethra/session/trldebugpanel.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/itrldebugpanelhost.h"
#include "tethra/driver_tethra/session/itrlvideoencoder.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlencodersessions.h"
#include "tethra/driver_tethra/session/trlframelog.h"
#include "tethra/driver_tethra/session/trlframestats.h"
#include "tethra/driver_tethra/session/trlsoundmonitor.h"
#include "tethra/driver_tethra/session/trlstatstable.h"
#include "tethra/driver_tethra/session/trltimingrings.h"

#include "os/clock.h"
#include "tandril/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

namespace {

constexpr char k_pchSection[] = "driver_tethra";
// Three toggles of k_nToggleWidth fill exactly one button: 3 * 40 = 120.
constexpr int32_t k_nButtonWidth = 120;
constexpr int32_t k_nButtonHeight = 18;
constexpr int32_t k_nToggleWidth = 40;
// The longest the window thread sleeps in either of its waits. It is also the redraw interval when
// nobody calls Wake, so about 20 pictures a second at most.
constexpr auto k_wakeWait = std::chrono::milliseconds(50);
constexpr size_t k_unRecentPointer = 8;
constexpr uint32_t k_unThisProtocolVersion = 10;
/// A strip's events, one pixel row each.
constexpr size_t k_unStripEvents = 250;
// A strip of 250 rows starting here ends at row 353, just above k_nAudioTop at 360. Raising
// k_unStripEvents by more than a few rows runs the strips into the sound graphs.
constexpr int32_t k_nStripTop = 104;
constexpr int32_t k_nStripSpacing = 60;
// The traffic columns grow upwards from this row. The exception marks hang below it, down to row
// 499, and the legend text starts at 501.
constexpr int32_t k_nColumnBase = 494;
// The vertical scale of the traffic columns and of their bandwidth marks; both must use it, or the
// marks no longer fit the columns.
constexpr uint32_t k_unBytesPerPixel = 2048;
constexpr size_t k_unLoggedSoundFrames = 79;
constexpr int32_t k_nLatencyBase = 676; ///< The latency graph's zero line.
constexpr int32_t k_nLatencyTop = 600;
constexpr int32_t k_nAudioTop = 360;
constexpr int32_t k_nAudioHeight = 60;

// Shared by every panel in the process and false until OnKey has seen the unlock word. Nothing
// sets it back, so the controls stay usable from then on.
std::atomic<bool> g_bMouseEnabled = false;

/// The traffic classes stacked in each frame's column, with their colours.
struct TrafficLegend_t {
    ETRLTrafficClass eClass;
    const char* pchName;
    uint32_t unColor;
};
// The order here is the stacking order, from the base line upwards, and also the order of the
// legend. TRLTraffic_Wire is left out on purpose: DrawFrameColumns compares it with the sum of
// these classes and draws the excess in grey.
constexpr std::array<TrafficLegend_t, 7> k_trafficLegend{{
    {TRLTraffic_Encode, "Enc", 0x6040a0ff},
    {TRLTraffic_FEC, "FEC", 0x60ffa040},
    {TRLTraffic_XPort, "XPort", 0x6040ff40},
    {TRLTraffic_Sound, "Snd", 0x60ff40ff},
    {TRLTraffic_Retry, "Retry", 0x60ff4040},
    {TRLTraffic_Logic, "Logic", 0x60ffff40},
    {TRLTraffic_Note, "Note", 0x6040ffff},
}};
// For frames a second or more older than the newest one; the legend entry "1 Sec" has the same
// colour.
constexpr uint32_t k_unOlderFrames = 0x60606060;

/// The timing rings' strips, by ring number.
constexpr std::array<const char*, TRLTimingRings::k_unRings> k_timingStripNames{"Sent", "Recv",
                                                                                "Enc", "Dev"};
/// The colours of the events' kinds in the timing strips, by kind modulo their number.
constexpr std::array<uint32_t, 8> k_timingKindColors{
    0x60ffffff, 0x6040a0ff, 0x6040ff40, 0x60ffa040, 0x60ff40ff, 0x60ff4040, 0x60ffff40, 0x6040ffff};

/// One row of the verbose log's timing deltas: each event's time minus the one before it in the
/// ring, the newest first; 0 where either slot was never written.
std::vector<int64_t> TimingDeltas(const TRLTimingRingView_t& ring) {
    std::vector<int64_t> deltas(ring.newestFirst.size(), 0);
    // The oldest written event has no predecessor, hence the + 1: with 3 events written, only
    // deltas 0 and 1 are computed and the rest stay 0. The test is written as an addition because
    // unWritten - 1 would wrap around for an empty ring.
    for (size_t unBack = 0; unBack + 1 < ring.unWritten; ++unBack)
        deltas[unBack] = TRLMicrosecondsBetween(ring.newestFirst[unBack + 1].unTime,
                                                ring.newestFirst[unBack].unTime);
    return deltas;
}

/// The phases of a frame's way, between consecutive times of its record, with their colours.
struct LatencyPhase_t {
    // Pointers to members let one loop walk through the stages of any record.
    uint32_t TRLFrameRecord_t::*pFrom;
    uint32_t TRLFrameRecord_t::*pTo;
    uint32_t unColor;
};
// Each phase starts at the time where the one before it ends, so the stacked pieces leave no gap
// and a full column stands for the whole way from unStartTime to unAckTime2. A new phase has to
// keep this chain.
constexpr std::array<LatencyPhase_t, 5> k_latencyPhases{{
    {&TRLFrameRecord_t::unStartTime, &TRLFrameRecord_t::unSubmitTime, 0x60ffffff},
    {&TRLFrameRecord_t::unSubmitTime, &TRLFrameRecord_t::unEncodeStartTime, 0x60a0a0a0},
    {&TRLFrameRecord_t::unEncodeStartTime, &TRLFrameRecord_t::unEncodeEndTime, 0x6040a0ff},
    {&TRLFrameRecord_t::unEncodeEndTime, &TRLFrameRecord_t::unSendEndTime, 0x6040ff40},
    {&TRLFrameRecord_t::unSendEndTime, &TRLFrameRecord_t::unAckTime2, 0x60ffa040},
}};

/// The name widths of the statistics list, longest name first.
constexpr std::array<const char*, 5> k_statisticFormats{"%16s:%6.3f", "%15s:%7.3f", "%14s:%8.3f",
                                                        "%13s:%9.3f", "%12s:%10.3f"};

// The values go on to a printf-style format, so strings are passed as c_str() and integers are
// cast to the type their conversion expects.
std::string Format(const char* pchFormat, auto... values) {
    return TRLFormatString(pchFormat, values...);
}

// Puts sValue in as it is, so it must already be valid JSON; text goes through JsonString first.
// bLast leaves out the comma and may be true only for the final key of the object.
void AppendKey(std::string& sText, const char* pchKey, const std::string& sValue, bool bLast) {
    sText += "\t\"" + std::string(pchKey) + "\" : " + sValue + (bLast ? "\n" : ",\n");
}

/// A JSON array of rows, each on its own line indented by two tabs.
std::string Rows(const std::vector<std::string>& rows) {
    std::string sText = "[";
    for (size_t i = 0; i < rows.size(); ++i)
        sText += "\n\t\t" + rows[i] + (i + 1 < rows.size() ? "," : "");
    // An empty list becomes "[]" on the same line; otherwise the closing bracket gets its own
    // line, level with the key.
    return sText + (rows.empty() ? "]" : "\n\t]");
}

// Writes numbers on one line: {1, 2} becomes "[1,2]", while floating-point values get six
// decimals, as in "[0.500000]".
template <typename T>
std::string Array(const std::vector<T>& values) {
    std::string sText = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if constexpr (std::is_floating_point_v<T>)
            sText += Format("%.6f", static_cast<double>(values[i]));
        else
            sText += std::to_string(values[i]);
        sText += i + 1 < values.size() ? "," : "";
    }
    return sText + "]";
}

// Copies the N counters into a plain vector first, so that Array can print any histogram size from
// one element type.
template <size_t N>
std::string HistogramArray(const TRLHistogram_t<N>& histogram) {
    std::vector<uint32_t> counts(N);
    for (size_t i = 0; i < N; ++i)
        counts[i] = histogram[i];
    return Array(counts);
}

// Quotes text for the log. Quotes and backslashes get a backslash in front, and characters below
// 0x20, such as line breaks, are dropped instead of escaped.
std::string JsonString(std::string_view svText) {
    std::string sText = "\"";
    for (const char ch : svText) {
        if (ch == '"' || ch == '\\')
            sText += '\\';
        // Without the cast, the bytes of UTF-8 text above 0x7F would be negative where char is
        // signed, and would be dropped as control characters.
        if (static_cast<unsigned char>(ch) >= 0x20)
            sText += ch;
    }
    return sText + "\"";
}

} // namespace

// Builds the controls and a first picture, but starts no thread and opens no window; the first
// Wake does that. The canvas must exist before AttachControls, and the controls must be added
// before they are attached and drawn.
TRLDebugPanel::TRLDebugPanel(TRLDebugPanelSources_t sources) : m_sources(std::move(sources)) {
    m_pCanvas = std::make_unique<TRLDebugCanvas>("statscontrol", k_nCanvasSize, k_nCanvasSize);
    m_bShown = ReadShowSetting();
    m_bWantShown = m_bShown.load();
    AddControls();
    m_pCanvas->AttachControls(m_controls);
    m_pCanvas->Clear();
    m_pCanvas->DrawControls();
    m_pCanvas->SetBackground(k_unBackground);
    m_pCanvas->SetColor(k_unDrawColor);
    m_pCanvas->Text(40, 20, "Init state", 3);
    Refresh();
}

// Joins the thread before any member is destroyed, since it uses the canvas, the window and the
// wake state up to its last round. If Wake was never called there is no thread to stop.
TRLDebugPanel::~TRLDebugPanel() {
    if (m_thread.joinable()) {
        // The waits take the stop token, so this request ends a sleeping wait at once instead of
        // after k_wakeWait.
        m_thread.request_stop();
        m_wakeChanged.notify_all();
        m_thread.join();
    }
}

bool TRLDebugPanel::IsMouseEnabled() {
    return g_bMouseEnabled;
}

// Missing settings and any read error count as "hidden", so the panel appears only when the key
// was really read as true.
bool TRLDebugPanel::ReadShowSetting() {
    vr::IVRSettings* pSettings = m_sources.host.DebugSettings();
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const bool bShow = pSettings && pSettings->GetBool(k_pchSection, "showAdvancedGraphs", &eError);
    return bShow && eError == vr::VRSettingsError_None;
}

// Takes the first free slot, so the order of the calls fixes each control's index, which Refresh
// relies on. When only the closing entry is left, the control is not stored and that free entry is
// returned.
TRLDebugControl_t& TRLDebugPanel::AppendControl(TRLDebugControl_t control) {
    // The last entry stays free: it ends the table.
    for (size_t i = 0; i + 1 < m_controls.size(); ++i) {
        if (m_controls[i].IsFree())
            return m_controls[i] = std::move(control);
    }
    return m_controls.back();
}

void TRLDebugPanel::SetStatistic(const char* pchName, double flValue) {
    m_sources.stats.SetValue(pchName, flValue);
}

// Builds the statistic's name from the side and the direction: parameter 1 gives "sTXFailFuzz" in
// server mode and "cTXFailFuzz" otherwise. The clamp keeps the index inside the table. The sliders
// and Refresh both get the name from here, so they stay on the same entry.
std::string TRLDebugPanel::FailFuzzName(int32_t nParameter) const {
    static constexpr std::array<const char*, 3> k_directions{"RX", "TX", "VTX"};
    return Format("%c%sFailFuzz", IsServerMode() ? 's' : 'c',
                  k_directions[static_cast<size_t>(std::clamp(nParameter, 0, 2))]);
}

// Fills the table with the main controls and then the three flag toggles. Refresh labels them by
// position, so inserting, removing or moving an entry means changing its label list in the same
// way.
void TRLDebugPanel::AddControls() {
    using Event_t = const TRLControlEvent_t&;
    // The pointer's place along the control: 30 in a control 120 wide gives 0.25. The max avoids a
    // division by zero for a control without a width.
    const auto fraction = [](Event_t event) {
        return static_cast<double>(event.nX) / std::max(1, event.control.nWidth);
    };
    // Wraps an action so that it runs on the press only, and only once the mouse is unlocked. The
    // check is made at each event, so controls built before the unlocking work after it.
    const auto press = [](std::function<void()> action) {
        return [action = std::move(action)](Event_t event) {
            if (event.eEvent == TRLPointer_Press && IsMouseEnabled())
                action();
        };
    };
    // Like press, but it also follows the pointer while dragging, so a single click on a slider
    // sets its value at once.
    const auto drag = [fraction](std::function<void(double)> action) {
        return [action = std::move(action), fraction](Event_t event) {
            if ((event.eEvent == TRLPointer_Drag || event.eEvent == TRLPointer_Press) &&
                IsMouseEnabled())
                action(fraction(event));
        };
    };
    // Captures pchLine as a bare pointer, so callers must pass text that outlives the control, as
    // the string literals below do.
    const auto reset = [this, press](const char* pchLine, int32_t nLevel) {
        return press([this, pchLine, nLevel] {
            TRLLogMessage(false, "%s", pchLine);
            m_sources.host.ForwardToEncoder(nLevel, 0, 0);
        });
    };
    // Maps the fraction linearly to f * flScale + flOffset. With 200000 and -100000 the middle of
    // the slider gives 0 and three quarters of the way gives 50000.
    const auto statisticSlider = [this, drag](const char* pchName, double flScale,
                                              double flOffset) {
        return drag([this, pchName, flScale, flOffset](double f) {
            SetStatistic(pchName, f * flScale + flOffset);
        });
    };
    // The name is worked out at each event, not when the control is built, so it follows
    // IsServerMode as the labels do. The clamp holds the percentage within 0 to 100 if the
    // fraction leaves the control.
    const auto failFuzz = [this, drag](int32_t nParameter) {
        return drag([this, nParameter](double f) {
            SetStatistic(FailFuzzName(nParameter).c_str(), std::clamp(f * 100, 0.0, 100.0));
        });
    };
    // One row of the layout table below; it holds what differs between the buttons, while their
    // common size is added in the loop after it.
    struct Entry_t {
        int32_t nX, nY;
        const char* pchStatistic;
        std::function<void(Event_t)> callback;
        bool bDrag;
        const char* pchTooltip;
        int32_t nParameter = 0;
    };
    const std::vector<Entry_t> entries = {
        {50, 50, nullptr, reset("DEBUGGER FAST RESET STREAM\n", 1), false,
         "Issues fast stream reset"},
        {180, 50, nullptr, reset("DEBUGGER RESET STREAM\n", 2), false, "Issues Stream Reset"},
        {310, 50, nullptr, reset("DEBUGGER FULL RESET STREAM\n", 3), false,
         "Issues complete stream teardown and reinit"},
        {50, 110, nullptr, failFuzz(0), true, "Fail this % of packets, incoming on this side.", 0},
        {180, 110, nullptr, failFuzz(1), true, "Fail to TX this % of packets on this side.", 1},
        {50, 130, nullptr, failFuzz(2), true, "Fail to Video TX this % of packets on this side", 2},
        {50, 150, nullptr, statisticSlider("gLimitMBPS", 500, 0), true, "Change bandwidth limit."},
        {180, 150, nullptr, statisticSlider(IsServerMode() ? "sFramePhase" : "cFramePhase", 1, 0),
         true, "Change frame phase of when waitgetposes is requested."},
        {50, 170, "dHMDCompUS", statisticSlider("dHMDCompUS", 200000, -100000), true,
         "Change HMD Prediction in milliseconds."},
        {180, 170, "dCTRCompUS", statisticSlider("dCTRCompUS", 200000, -100000), true,
         "Change Controller Prediction time."},
        {50, 190, "frmDeadline", statisticSlider("frmDeadline", 20, -10), true,
         "Change target frame deadline."},
        {50, 90, nullptr, press([this] { Dump(); }), true,
         "Dump Frame Log to C:\\temp\\recentlog.tsv"},
        {180, 90, nullptr,
         [this](Event_t event) {
             // This callback handles two kinds of event, so it cannot use press and has to check
             // the unlocking itself.
             if (!IsMouseEnabled())
                 return;
             // The notice is forced for as long as the button is held: the press sets it and the
             // release puts it back to 0.
             if (event.eEvent == TRLPointer_Press)
                 m_sources.host.SetLinkForcedNotice(19);
             else if (event.eEvent == TRLPointer_Release)
                 m_sources.host.SetLinkForcedNotice(0);
         },
         true, "Set sideband error for 15s"},
        {180, 190, "dInsideQ", statisticSlider("dInsideQ", 40, -20), true, "Eye Center Q Value"},
        {180, 210, "dOutsideQ", statisticSlider("dOutsideQ", 40, -20), true,
         "Eye Pherphery Q Value"},
        {50, 230, "dRelFOV", statisticSlider("dRelFOV", 100, 0), true, "Adjust relative FOV"},
        {50, 250, nullptr,
         press([this] { ToggleHeadsetFlag(TRLDebugHeadsetFlag_FoveatedTransmission); }), false,
         "Toggle foveated transmission (eye tracking)."},
        {50, 210, nullptr, press([this] { ToggleHeadsetFlag(TRLDebugHeadsetFlag_CentreCross); }),
         false, "Toggle Cross in center of image."},
        {180, 230, nullptr, press([this] { ToggleHeadsetFlag(TRLDebugHeadsetFlag_EyeFilter); }),
         false, "Toggle Eye Filtering."},
    };
    for (const Entry_t& entry : entries)
        AppendControl({.nWidth = k_nButtonWidth,
                       .nHeight = k_nButtonHeight,
                       .nX = entry.nX,
                       .nY = entry.nY,
                       .callback = entry.callback,
                       .pchStatistic = entry.pchStatistic,
                       .nParameter = entry.nParameter,
                       .bDrag = entry.bDrag,
                       .pchTooltip = entry.pchTooltip});
    // The constructor draws the controls once before it calls Refresh, so these two get their text
    // here. The numbers are positions in the entries list, counted from 0.
    m_controls[11].sLabel = "Dump Hist";
    m_controls[12].sLabel = "Sideband Err";
    for (int32_t nFlag = 0; nFlag < 3; ++nFlag) {
        // The toggles stand side by side at x 180, 220 and 260, on the row of the button at (50,
        // 250).
        AppendControl({.nWidth = k_nToggleWidth,
                       .nHeight = k_nButtonHeight,
                       .nX = 180 + 40 * nFlag,
                       .nY = 250,
                       .callback = press([this, nFlag] {
                           const std::string sName = Format("SubFlags%d", nFlag);
                           // A flag that was never set reads as 0, so the first press turns it on;
                           // any value other than 0 goes back to 0.
                           SetStatistic(sName.c_str(),
                                        m_sources.stats.GetValue(sName, 0) == 0 ? 1 : 0);
                           Refresh();
                       }),
                       .nParameter = nFlag,
                       .pchTooltip = "Flags"});
    }
}

// Rebuilds every label from the current statistics and headset state. It runs before each drawing,
// so a value changed elsewhere shows up without any notification.
void TRLDebugPanel::Refresh() {
    const TRLStatsTable& stats = m_sources.stats;
    // The default is what the label shows while a statistic is unset, for example "RX Fail:-1" or
    // "MAX 999 mbit"; it is not written to the table.
    const auto value = [&](const char* pchName, double flDefault) {
        return stats.GetValue(pchName, flDefault);
    };
    // The client's phase wins if both are set. The value is a fraction, so 0.25 is shown as 25%.
    std::string sPhase = "FPR: UNSET";
    if (stats.HasStatistic("cFramePhase"))
        sPhase = Format("FPR: %5.0f%%", value("cFramePhase", 0) * 100);
    else if (stats.HasStatistic("sFramePhase"))
        sPhase = Format("FPR: %5.0f%%", value("sFramePhase", 0) * 100);
    // Without devices or a headset the flags stay false, and the three eye labels read "Off".
    std::array<bool, 3> headsetFlags{};
    if (m_sources.pDevices) {
        if (const std::optional<TRLDebugHeadsetState_t> headset = m_sources.pDevices->Headset())
            headsetFlags = headset->flags;
    }
    const auto onOff = [&](ETRLDebugHeadsetFlag eFlag) {
        return headsetFlags[eFlag] ? "On" : "Off";
    };
    // In the order in which AddControls appends its entries: label i belongs to control i. The
    // flag toggles follow directly, at labels.size() + nFlag.
    const std::array<std::string, 19> labels{
        "Reset Fast",
        "Reset Stream",
        "Full Reinit",
        Format("RX Fail:%d", static_cast<int>(value(FailFuzzName(0).c_str(), -1))),
        Format("TX Fail:%d", static_cast<int>(value(FailFuzzName(1).c_str(), -1))),
        Format("VTX Fail:%d", static_cast<int>(value(FailFuzzName(2).c_str(), -1))),
        Format("MAX %3d mbit", static_cast<int>(value("gLimitMBPS", 999))),
        sPhase,
        Format("PreH %4.1fms", value("dHMDCompUS", 28000) * 0.001),
        Format("PreC %4.1fms", value("dCTRCompUS", 10000) * 0.001),
        Format("DeadL %4.1fms", value("frmDeadline", -1)),
        "Dump Hist",
        "Sideband Err",
        Format("iQ %5.2f", value("dInsideQ", 0)),
        Format("oQ %5.2f", value("dOutsideQ", 0)),
        Format("RFOV: %d%%", static_cast<int>(value("dRelFOV", 0))),
        Format("Eye Trk %s", onOff(TRLDebugHeadsetFlag_FoveatedTransmission)),
        Format("Eye Cross %s", onOff(TRLDebugHeadsetFlag_CentreCross)),
        Format("Eye Filt %s", onOff(TRLDebugHeadsetFlag_EyeFilter)),
    };
    for (size_t i = 0; i < labels.size(); ++i)
        m_controls[i].sLabel = labels[i];
    for (int32_t nFlag = 0; nFlag < 3; ++nFlag)
        m_controls[labels.size() + nFlag].sLabel =
            Format("F %d", static_cast<int>(value(Format("SubFlags%d", nFlag).c_str(), 0)));
}

void TRLDebugPanel::ToggleHeadsetFlag(uint8_t unFlag) {
    if (m_sources.pDevices)
        m_sources.pDevices->ToggleHeadsetFlag(static_cast<ETRLDebugHeadsetFlag>(unFlag));
    Refresh();
}

// Starts the window thread on the first call, then wakes it. Calls made before the thread gets
// round to them merge into one, since m_bWake is only a flag.
void TRLDebugPanel::Wake() {
    if (!m_thread.joinable())
        m_thread = std::jthread([this](std::stop_token stop) { WindowThread(stop); });
    {
        // Set under the mutex, so the change cannot fall between the thread's check of the flag
        // and its going to sleep, where the notification would be missed.
        const std::scoped_lock lock(m_wakeMutex);
        m_bWake = true;
    }
    m_wakeChanged.notify_all();
}

// Only sets a flag and neither starts nor wakes the thread. A running thread still in its first
// wait notices it within k_wakeWait, because that wait looks at m_bActive after each timeout.
void TRLDebugPanel::RequestDebugRedraw() {
    if (m_bShown)
        m_bActive = true;
}

// Compares the setting with what is shown now, not with its last value. After the user has closed
// the window m_bShown is false, so a call with the setting still on shows it again.
void TRLDebugPanel::ApplyShowSetting() {
    const bool bWanted = ReadShowSetting();
    if (bWanted == m_bShown)
        return;
    m_bWantShown = bWanted;
    m_bShown = bWanted;
    if (bWanted)
        m_bActive = true;
    // Comes last, so that the woken thread finds the flags already set.
    Wake();
}

// Watches the typed keys for the unlock word. Key releases and codes outside 1 to 0x7F are
// ignored, which also keeps the argument of toupper in its valid range.
void TRLDebugPanel::OnKey(int32_t nKey, bool bDown) {
    if (!bDown || nKey <= 0 || nKey > 0x7F)
        return;
    m_sTyped += static_cast<char>(std::toupper(nKey));
    // Keeps only as many characters as the word has, so keys typed before it do not matter. For a
    // word of 4 letters, the 5th key pushes out the 1st.
    if (m_sTyped.size() > k_svUnlockWord.size())
        m_sTyped.erase(0, m_sTyped.size() - k_svUnlockWord.size());
    // The typed text is in capitals, so the word matches in either case as long as k_svUnlockWord
    // itself is written in capitals.
    if (m_sTyped == k_svUnlockWord)
        g_bMouseEnabled = true;
}

// Handles the window's waiting input on the window thread. The caller must have a window;
// afterwards m_pWindow may be empty, so it has to be tested again before drawing.
void TRLDebugPanel::PumpWindow() {
    const TRLDebugWindow::Handlers_t handlers{
        .onKey = [this](int32_t nKey, bool bDown) { OnKey(nKey, bDown); },
        .onMouse =
            [this](int32_t x, int32_t y, uint32_t unButtons) {
                m_nMouseX = x;
                m_nMouseY = y;
                m_unButtons = unButtons;
                // Controls see each change of the buttons, not only the state at drawing time.
                if (IsMouseEnabled())
                    m_pCanvas->UpdatePointer(0, x, y, unButtons);
                m_recentPointer.emplace_back(x, y);
                if (m_recentPointer.size() > k_unRecentPointer)
                    m_recentPointer.pop_front();
            },
        .onClosed = [this] { m_bShown = m_bWantShown = false; },
    };
    if (!m_pWindow->Pump(handlers)) {
        // Destroyed by someone else: as good as hidden, until it is to be shown again.
        TRLLogMessage(false, "The debug window was destroyed; it is shown again when asked.\n");
        // Done only after Pump has returned, because the handlers run inside that call on this
        // very window.
        m_pWindow.reset();
        m_bWindowLost = true;
        m_bShown = m_bWantShown = false;
    }
}

// Owns the window for its whole life: creating, pumping and presenting all happen on this thread.
// The first loop holds back everything until there is something to draw, the second runs until
// stop is requested.
void TRLDebugPanel::WindowThread(std::stop_token stop) {
    {
        std::unique_lock lock(m_wakeMutex);
        while (!stop.stop_requested() && !m_bActive) {
            // m_bActive is not part of the condition, since RequestDebugRedraw sets it without
            // notifying; the timeout brings the loop back to check it.
            m_wakeChanged.wait_for(lock, stop, k_wakeWait, [&] { return m_bWake; });
            m_bWake = false;
        }
    }
    m_pCanvas->Clear();
    bool bVisible = false;
    while (!stop.stop_requested()) {
        // A window destroyed from outside comes back only when showing is asked for again. If
        // creation gives no window, the next round tries again.
        if (!m_pWindow && (!m_bWindowLost || m_bWantShown)) {
            m_bWindowLost = false;
            m_pWindow = TRLDebugWindow::Create(k_pchTitle, k_nCanvasSize, k_nCanvasSize, false);
            // A new window has to be shown anew, so the remembered state starts at hidden and the
            // comparison below calls SetVisible if needed.
            bVisible = false;
        }
        if (m_pWindow && bVisible != m_bWantShown) {
            bVisible = m_bWantShown;
            m_pWindow->SetVisible(bVisible);
            m_bShown = bVisible;
        }
        {
            std::unique_lock lock(m_wakeMutex);
            m_wakeChanged.wait_for(lock, stop, k_wakeWait, [&] { return m_bWake; });
        }
        if (m_pWindow)
            PumpWindow();
        // Tested again because PumpWindow may have closed or lost the window in this very round.
        if (m_pWindow && m_bShown) {
            const auto [nWidth, nHeight] = m_pWindow->GetSize();
            DrawGraphs(nWidth, nHeight, k_unRebuiltBackground);
            m_pWindow->Present(m_pCanvas->Pixels(), m_pCanvas->Width(), m_pCanvas->Height());
        }
        // Wakes that arrived during the drawing are dropped here without losing anything: the top
        // of the loop reads the wanted state again right away.
        const std::scoped_lock lock(m_wakeMutex);
        m_bWake = false;
    }
}

// Draws one whole picture into the canvas; the caller presents it. The order matters, as later
// parts cover earlier ones: the controls lie over the graphs, and the pointer trail and tooltip
// lie over everything.
void TRLDebugPanel::DrawGraphs(int32_t nWidth, int32_t nHeight, uint32_t unBackground) {
    if (!m_bActive)
        return;
    // A window without an area keeps the old canvas. Any other change of size makes a new one,
    // which knows no controls until they are attached again.
    if (nWidth > 0 && nHeight > 0 &&
        (nWidth != m_pCanvas->Width() || nHeight != m_pCanvas->Height())) {
        m_pCanvas = std::make_unique<TRLDebugCanvas>("statscontrol", nWidth, nHeight);
        m_pCanvas->SetBackground(unBackground);
        m_pCanvas->AttachControls(m_controls);
    }
    Refresh();
    m_pCanvas->SetBackground(k_unBackground);
    m_pCanvas->Clear();
    m_pCanvas->SetColor(k_unDrawColor);
    DrawFrameColumns();
    DrawTimingStrips();
    DrawStatus();
    DrawLatencyGraph();
    DrawAudio();
    DrawStatisticsList();
    m_pCanvas->SetColor(k_unDrawColor);
    m_pCanvas->DrawControls();
    DrawPointer();
}

// Draws one column for each timing ring, the newest event at the top. The length of a row is the
// gap to the event before it, and its colour is the event's kind.
void TRLDebugPanel::DrawTimingStrips() {
    if (!m_sources.pTimingRings)
        return;
    // Read once, so that all rings are counted against the same moment.
    const uint32_t unNow = TRLGetMicroseconds32();
    for (size_t unRing = 0; unRing < TRLTimingRings::k_unRings; ++unRing) {
        const TRLTimingRingView_t ring = m_sources.pTimingRings->Read(static_cast<int>(unRing));
        const int32_t nX =
            m_pCanvas->Width() - 394 + static_cast<int32_t>(unRing) * k_nStripSpacing;
        // Each row needs the next older event too, so 251 written events are needed to fill the
        // 250 rows.
        for (size_t unBack = 0; unBack + 1 < std::min(ring.unWritten, k_unStripEvents + 1);
             ++unBack) {
            const TRLTimingEvent_t& event = ring.newestFirst[unBack];
            const int32_t nGap = std::clamp(
                TRLMicrosecondsBetween(ring.newestFirst[unBack + 1].unTime, event.unTime), 0,
                30000);
            const int32_t nY = k_nStripTop + static_cast<int32_t>(unBack);
            m_pCanvas->SetColor(k_timingKindColors[event.unKind % k_timingKindColors.size()]);
            // One pixel stands for 500 microseconds: a gap of 8000 gives 16 pixels. The clamp at
            // 30000 limits a row to 60 pixels, which is k_nStripSpacing, so it cannot run into the
            // next strip.
            m_pCanvas->Line(nX, nY, nX + nGap / 500, nY);
        }
        int32_t nInSecond = 0;
        for (size_t unBack = 0; unBack < ring.unWritten; ++unBack) {
            // The events come newest first, so the first one that is a second old ends the count.
            if (TRLMicrosecondsBetween(ring.newestFirst[unBack].unTime, unNow) >= 1000000)
                break;
            ++nInSecond;
        }
        m_pCanvas->SetColor(k_unDrawColor);
        m_pCanvas->Text(nX, 94, Format("%s %d", k_timingStripNames[unRing], nInSecond), 1.5f);
    }
}

// Draws the traffic of the latest frames, one pixel column for each, the newest at the left. Its
// one-second totals are counted back from the newest frame and not from the current time, so they
// stand still when no frames arrive.
void TRLDebugPanel::DrawFrameColumns() {
    const TRLFrameLog& log = m_sources.frameLog;
    const int32_t nCurrent = log.GetCurrentIndex();
    const uint64_t ulNewest =
        log.Record((nCurrent + TRLFrameLog::k_nCapacity - 1) % TRLFrameLog::k_nCapacity)
            .ulFrameTimeAbsolute;
    int32_t nFramesInSecond = 0;
    uint64_t ulBytesInSecond = 0;
    for (int32_t x = 0; x < m_pCanvas->Width(); ++x) {
        // The record at nCurrent is skipped; the newest one drawn is the one before it. Adding the
        // capacity keeps the left side of % from going negative for x below the capacity: with 100
        // records and nCurrent 0, x 0 reads 99 and x 1 reads 98.
        const TRLFrameLogRecord_t& record =
            log.Record((nCurrent + TRLFrameLog::k_nCapacity - 1 - x) % TRLFrameLog::k_nCapacity);
        // A time of 0 marks a record that was never filled, and everything further back is empty
        // too.
        if (record.ulFrameTimeAbsolute == 0)
            break;
        const bool bRecent = ulNewest - record.ulFrameTimeAbsolute < 1000000;
        if (bRecent) {
            ++nFramesInSecond;
            ulBytesInSecond += record.counters[TRLTraffic_Wire];
        }
        int32_t nTop = k_nColumnBase;
        uint32_t unStacked = 0;
        for (const TrafficLegend_t& legend : k_trafficLegend) {
            const uint32_t unBytes = record.counters[legend.eClass];
            // Whole pixels only: 5000 bytes give 2, and a class below 2048 bytes draws nothing.
            // unStacked still counts the exact bytes, so the rounding does not end up in the grey
            // part.
            const int32_t nHeight = static_cast<int32_t>(unBytes / k_unBytesPerPixel);
            m_pCanvas->SetColor(bRecent ? legend.unColor : k_unOlderFrames);
            if (nHeight > 0)
                m_pCanvas->Line(x, nTop, x, nTop - nHeight);
            nTop -= nHeight;
            unStacked += unBytes;
        }
        const uint32_t unWire = record.counters[TRLTraffic_Wire];
        // Also guards the subtraction below, which is unsigned and would wrap around if the
        // classes added up to more than the wire total.
        if (unWire > unStacked) {
            m_pCanvas->SetColor(bRecent ? 0x60a0a0a0 : k_unOlderFrames);
            m_pCanvas->Line(x, nTop, x,
                            nTop - static_cast<int32_t>((unWire - unStacked) / k_unBytesPerPixel));
        }
        const uint32_t unExceptions = record.counters[TRLTraffic_Exceptions];
        if (unExceptions) {
            // The lowest three bits each switch on one colour byte, so 5 gives 0x60ff00ff.
            // Anything above 7 is drawn white.
            m_pCanvas->SetColor(unExceptions > 7 ? 0x60ffffff
                                                 : 0x60000000 | (unExceptions & 1 ? 0xff0000 : 0) |
                                                       (unExceptions & 2 ? 0xff00 : 0) |
                                                       (unExceptions & 4 ? 0xff : 0));
            m_pCanvas->Line(x, k_nColumnBase, x, k_nColumnBase + 5);
        }
        const double flFps = std::max(1, nFramesInSecond);
        m_pCanvas->SetColor(0x60ff8080);
        m_pCanvas->Point(x, k_nColumnBase - static_cast<int32_t>(record.flProblemBW * 64 / flFps));
        m_pCanvas->SetColor(0x6080ff80);
        m_pCanvas->Point(x, k_nColumnBase - static_cast<int32_t>(record.flEstLinkBW * 64 / flFps));
    }
    // The bandwidth scale: where a frame of each rate reaches at this frame rate.
    m_pCanvas->SetColor(k_unDrawColor);
    const double flFps = std::max(1, nFramesInSecond);
    for (int32_t nMbit = 50; nMbit <= 950; nMbit += 50) {
        // At 90 frames a second, 50 Mbit/s makes 69444 bytes a frame, or 33 pixels, so its mark is
        // at row 461. With fewer frames each one may be larger, and the marks move up.
        const double flBytesPerFrame = nMbit * 1e6 / 8 / flFps;
        const int32_t nY =
            k_nColumnBase - static_cast<int32_t>(flBytesPerFrame / k_unBytesPerPixel);
        // Higher rates lie further up still, so the first mark off the canvas ends the scale.
        if (nY < 0)
            break;
        m_pCanvas->Line(0, nY, 20, nY);
        m_pCanvas->Text(22, nY - 4, Format("%d%s", nMbit, nMbit == 50 ? "" : "mbps"), 1.5f);
    }
    int32_t nLegendX = 0;
    for (const TrafficLegend_t& legend : k_trafficLegend) {
        m_pCanvas->SetColor(legend.unColor);
        m_pCanvas->Text(nLegendX, 501, legend.pchName, 2);
        nLegendX += m_pCanvas->MeasureText(legend.pchName, 2)[0] + 8;
    }
    m_pCanvas->SetColor(k_unOlderFrames);
    m_pCanvas->Text(nLegendX, 501, "1 Sec", 2);
    m_pCanvas->SetColor(k_unDrawColor);
    // The rate is in units of 2^20 bits: 1310720 bytes within the second are shown as 10.000.
    m_pCanvas->Text(
        40, 5, Format("%6.3f mbps %3d FPS\n", ulBytesInSecond * 8.0 / (1 << 20), nFramesInSecond),
        2);
}

// Collects the text about encoder sessions and the link, apart from drawing it. Without an encoder
// for the headset the own session is shown as [-1] with 0 frames, and all live sessions are listed
// as others.
TRLDebugPanel::EncoderStatus_t TRLDebugPanel::EncoderStatusText() {
    // Filled in by reference from the callback, which therefore has to run before
    // WithHeadsetEncoder returns.
    std::optional<uint32_t> unOwnId;
    m_sources.host.WithHeadsetEncoder(
        [&](ITRLVideoEncoder& encoder) { unOwnId = encoder.EncoderSessionId(); });
    const std::vector<TRLEncoderSessionInfo_t> sessions = TRLEncoderSessions::Live();
    const auto own = std::find_if(sessions.begin(), sessions.end(), [&](const auto& session) {
        return unOwnId && session.unId == *unOwnId;
    });
    const int nInUse = static_cast<int>(sessions.size());
    // No encoder library tells how many sessions its hardware takes: all that is known is that
    // the ones in use fit.
    const int nHardwareLimit = nInUse;
    const std::optional<std::string> peer = m_sources.host.LinkPeerText();
    // Tells apart no link at all, a link whose peer text is empty, and a link with a peer to name.
    const std::string sPeer = !peer ? "No Link" : peer->empty() ? "No Pair" : *peer;
    EncoderStatus_t status;
    status.sStatus =
        Format("%d/%d hw max [%d]\n%d in (%d bits)\nPair: %s", nInUse, nHardwareLimit,
               own == sessions.end() ? -1 : static_cast<int>(own->unId),
               own == sessions.end() ? 0 : static_cast<int>(own->unInputFrames),
               static_cast<int>(m_sources.stats.GetValue("dBitDepth", 8)), sPeer.c_str());
    status.sOtherSessions = "Other Encoder Sessions:";
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        if (it != own)
            status.sOtherSessions += Format("\n[%d] %d in", static_cast<int>(it->unId),
                                            static_cast<int>(it->unInputFrames));
    }
    return status;
}

void TRLDebugPanel::DrawStatus() {
    const EncoderStatus_t status = EncoderStatusText();
    m_pCanvas->Text(50, 20, status.sStatus, 1.5f);
    // Beside the buttons' top row, where the list has room to grow.
    m_pCanvas->Text(m_pCanvas->Width() - 242, 20, status.sOtherSessions, 1.5f);
}

// Stacks the phases of each frame into a column, so its height is the frame's latency and its
// colours show where the time went.
void TRLDebugPanel::DrawLatencyGraph() {
    if (!m_sources.pFrameStats)
        return;
    m_pCanvas->SetColor(k_unDrawColor);
    m_pCanvas->Text(0, k_nLatencyTop - 10, "Latency", 1.5f);
    // Scale marks every 10 ms; a pixel is 250 microseconds times the divisor.
    const int32_t nUsPerPixel = 250 * std::max(1, m_nLatencyDivisor);
    // With a divisor of 1, 10 ms are 40 pixels and only the mark at row 636 fits, as 20 ms would
    // be at 596, above k_nLatencyTop. With a divisor of 2 the marks for 10, 20 and 30 ms fit.
    for (int32_t nMs = 10; k_nLatencyBase - nMs * 1000 / nUsPerPixel >= k_nLatencyTop; nMs += 10) {
        const int32_t nY = k_nLatencyBase - nMs * 1000 / nUsPerPixel;
        m_pCanvas->Line(0, nY, 6, nY);
        m_pCanvas->Text(8, nY - 4, Format("%d ms", nMs), 1.5f);
    }
    // The per-frame ring, newest frame at the left; the two newest are still on their way.
    const std::vector<TRLFrameRecord_t> records =
        m_sources.pFrameStats->NewestRecords(static_cast<size_t>(m_pCanvas->Width()) + 2);
    for (size_t unBack = 2; unBack < records.size(); ++unBack) {
        const TRLFrameRecord_t& record = records[unBack];
        const int32_t x = static_cast<int32_t>(unBack - 2);
        int32_t nY = k_nLatencyBase;
        for (const LatencyPhase_t& phase : k_latencyPhases) {
            const uint32_t unFrom = record.*phase.pFrom;
            const uint32_t unTo = record.*phase.pTo;
            // A time of 0 means that the stage was not recorded. The later phases are left out as
            // well, since they would otherwise be stacked in the wrong place.
            if (unFrom == 0 || unTo == 0)
                break;
            // At 250 microseconds a pixel, a phase of 5000 gives 20 pixels. Times in reverse order
            // count as 0, and a single phase counts for 100 ms at most.
            const int32_t nPixels =
                std::clamp(TRLMicrosecondsBetween(unFrom, unTo), 0, 100000) / nUsPerPixel;
            m_pCanvas->SetColor(phase.unColor);
            if (nPixels > 0)
                m_pCanvas->Line(x, nY, x, std::max(k_nLatencyTop, nY - nPixels));
            nY -= nPixels;
        }
    }
}

// Draws the sent and the received sound side by side, each with its rate, waveform and duration,
// and below them the shortest network time of recent frames.
void TRLDebugPanel::DrawAudio() {
    if (!m_sources.pDevices)
        return;
    const int32_t nLeft = m_pCanvas->Width() - 394;
    const std::array<std::pair<const char*, bool>, 2> monitors{
        {{"OUT %d", true}, {"IN %d", false}}};
    int32_t nX = nLeft;
    for (const auto& [pchLabel, bSent] : monitors) {
        TRLSoundMonitor* const pMonitor = m_sources.pDevices->SoundMonitor(bSent);
        m_pCanvas->SetColor(k_unDrawColor);
        const double flRate = pMonitor ? pMonitor->GetRate() : 0;
        m_pCanvas->Text(nX, k_nAudioTop, Format(pchLabel, static_cast<int>(flRate)), 1.5f);
        const int32_t nMid = k_nAudioTop + 12 + k_nAudioHeight / 2;
        // Without a monitor, or when Update reports nothing, the label and rate above still
        // appear. The step to the next place has to be made here too, because continue skips the
        // one at the end of the loop.
        if (!pMonitor || !pMonitor->Update()) {
            m_pCanvas->Text(nX, nMid - 4, "NO SOUND", 1.5f);
            nX += 190;
            continue;
        }
        const size_t unFrames = pMonitor->GetKeptFrameCount();
        m_pCanvas->SetColor(0x6040ffff);
        int32_t nLastY = nMid;
        // The waveform is cut at 180 pixels, so it stays clear of the second one, which starts 190
        // further on.
        for (size_t unFrame = 0; unFrame < unFrames && unFrame < 180; ++unFrame) {
            const auto [left, right] = pMonitor->GetKeptFrame(unFrame);
            // The mean of both channels, scaled to half the height: 16384 lies 15 pixels above the
            // middle. The multiplication has to come first, as 16384 / 32768 would already be 0 in
            // whole numbers.
            const int32_t nY = nMid - (left + right) / 2 * (k_nAudioHeight / 2) / 32768;
            const int32_t x = nX + static_cast<int32_t>(unFrame);
            m_pCanvas->Line(x - 1, nLastY, x, nY);
            nLastY = nY;
        }
        // How long the waveform shown lasts at the measured rate.
        m_pCanvas->SetColor(k_unDrawColor);
        m_pCanvas->Text(nX, k_nAudioTop + 16 + k_nAudioHeight,
                        Format("%3.1fms Wt", flRate > 0 ? unFrames * 1000.0 / flRate : 0.0), 1.5f);
        nX += 190;
    }
    // The quickest way of a frame in the last records: from its send to its acknowledgement.
    std::optional<int32_t> nBest;
    if (m_sources.pFrameStats) {
        for (const TRLFrameRecord_t& record : m_sources.pFrameStats->NewestRecords(120)) {
            // Frames not yet acknowledged have a 0 here and would give a meaningless difference.
            if (record.unSendStartTime && record.unAckTime2) {
                const int32_t nUs =
                    TRLMicrosecondsBetween(record.unSendStartTime, record.unAckTime2);
                // Negative spans are ignored, since one of them would win as the smallest. The
                // first valid span is compared with itself through value_or.
                if (nUs >= 0)
                    nBest = std::min(nBest.value_or(nUs), nUs);
            }
        }
    }
    // Shows 0.0 ms when no record qualified.
    m_pCanvas->Text(nLeft, k_nAudioTop + 28 + k_nAudioHeight,
                    Format("%3.1fms Opt Net+Dec", nBest.value_or(0) / 1000.0), 1.5f);
}

// Lists every statistic in two columns at the right edge, from row 520 downwards. Entries that no
// longer fit in the second column are not drawn.
void TRLDebugPanel::DrawStatisticsList() {
    const std::vector<TRLStatisticEntry_t> entries = m_sources.stats.Snapshot();
    constexpr float k_flScale = 1.5f;
    const int32_t nLineHeight = static_cast<int32_t>(6 * k_flScale) + 1;
    const int32_t nColumnWidth = static_cast<int32_t>(24 * 3 * k_flScale);
    int32_t nColumn = 0;
    int32_t nY = 520;
    for (const TRLStatisticEntry_t& entry : entries) {
        std::string sLine;
        if (entry.bText) {
            sLine = Format("%12s: %9s", entry.sName.c_str(), entry.sText.c_str());
        } else {
            // Shorter names leave more digits for the number while the line stays 23 characters
            // wide: 16 letters or more use format 0, 14 use format 2, and 12 or fewer use format
            // 4.
            const size_t unFormat = std::min(
                k_statisticFormats.size() - 1,
                entry.sName.size() > 16 ? 0 : 16 - std::min<size_t>(entry.sName.size(), 16));
            sLine = Format(k_statisticFormats[std::min(unFormat, k_statisticFormats.size() - 1)],
                           entry.sName.c_str(), entry.flValue);
        }
        m_pCanvas->Text(m_pCanvas->Width() - 2 * nColumnWidth + nColumn * nColumnWidth, nY, sLine,
                        k_flScale);
        nY += nLineHeight;
        // Tests whether the next line still fits. With a line height of 10 and a canvas 700 high,
        // a column holds the 18 rows from 520 to 690.
        if (nY + nLineHeight > m_pCanvas->Height()) {
            if (++nColumn == 2)
                break;
            nY = 520;
        }
    }
}

// Marks the last few pointer positions, so the trail shows how the input arrives, and puts the
// tooltip beside the newest one. The trail is recorded even while the mouse is still locked.
void TRLDebugPanel::DrawPointer() {
    m_pCanvas->SetColor(0x60ffff00);
    for (const auto& [x, y] : m_recentPointer)
        m_pCanvas->Text(x - 3, y - 5, "x", 2);
    const std::string& sTooltip = m_pCanvas->GetTooltip();
    if (!sTooltip.empty() && m_nMouseX >= 0)
        m_pCanvas->Text(m_nMouseX + 12, m_nMouseY + 12, sTooltip, 1.5f);
}

// Asks the encoder to dump its coming frames, writes the frame log and then the JSON log. Each
// step stands alone: without an encoder the logs are still written.
void TRLDebugPanel::Dump() {
    const std::string sFolder = TRLGetDiagnosticsFolder();
    m_sources.host.WithHeadsetEncoder(
        [](ITRLVideoEncoder& encoder) { encoder.DumpNextFrames(k_nFramesToDump); });
    m_sources.frameLog.Dump(sFolder);
    std::string sText;
    // The text is complete before the file is opened, so the file receives it in one write.
    WriteVerboseLog(sText);
    // Binary mode keeps the line breaks as "\n" on Windows as well. If the file cannot be opened,
    // the verbose log is given up silently, but the frame log has already been dumped.
    FILE* pFile = std::fopen((sFolder + "/tethra_verboselog.json").c_str(), "wb");
    if (!pFile)
        return;
    std::fwrite(sText.data(), 1, sText.size(), pFile);
    std::fclose(pFile);
}

// Adds the keys that depend on the devices. Each ends with a comma, so the caller must add at
// least one more key afterwards.
void TRLDebugPanel::AppendDeviceLogs(std::string& sText) {
    ITRLDebugPanelDevices* const pDevices = m_sources.pDevices.get();
    std::vector<std::string> digital;
    std::vector<std::string> analog;
    // Both hands always get a row, an empty one without input, so a reader can tell the hand from
    // the position.
    for (int32_t nHand = 0; nHand < 2; ++nHand) {
        const std::optional<TRLDebugControllerInput_t> input =
            pDevices ? pDevices->ControllerInput(nHand) : std::nullopt;
        std::vector<uint32_t> bits;
        std::vector<uint32_t> bytes;
        if (input) {
            // Click and touch alternate, 32 numbers in all: a click mask of 1 with a touch mask of
            // 3 starts 1,1,0,1,0,0.
            for (uint32_t unBit = 0; unBit < 16; ++unBit) {
                bits.push_back(static_cast<uint32_t>(input->ulClickMask >> unBit & 1));
                bits.push_back(static_cast<uint32_t>(input->ulTouchMask >> unBit & 1));
            }
            bytes.assign(input->analog.begin(), input->analog.end());
        }
        digital.push_back(Array(bits));
        analog.push_back(Array(bytes));
    }
    AppendKey(sText, "inputDebugDigital", Rows(digital), false);
    AppendKey(sText, "inputDebugAnalog", Rows(analog), false);

    const std::optional<TRLDebugHeadsetState_t> headset =
        pDevices ? pDevices->Headset() : std::nullopt;
    if (headset) {
        // The sample count as an integer, then the coordinates and the closing zero as floats.
        std::vector<float> coordinates;
        for (const float flCoordinate : headset->gazePoints)
            coordinates.push_back(flCoordinate * 80 - 2);
        coordinates.push_back(0);
        // The count is put in front by hand, and substr(1) removes the array's own opening
        // bracket. With 3 samples and one coordinate of 0.5 the value is [3,38.000000,0.000000],
        // as 0.5 * 80 - 2 = 38.
        AppendKey(sText, "eyeTracking",
                  "[" + std::to_string(headset->unEyeSamples) + "," + Array(coordinates).substr(1),
                  false);
    }

    std::vector<std::string> sound;
    // Sent sound first, then received. Each row holds left and right in turn, at most 79 pairs or
    // 158 numbers, and stays empty when there is no sound.
    for (const bool bSent : {true, false}) {
        TRLSoundMonitor* const pMonitor = pDevices ? pDevices->SoundMonitor(bSent) : nullptr;
        std::vector<int32_t> samples;
        if (pMonitor && pMonitor->Update()) {
            const size_t unFrames = std::min(pMonitor->GetKeptFrameCount(), k_unLoggedSoundFrames);
            for (size_t unFrame = 0; unFrame < unFrames; ++unFrame) {
                const auto [left, right] = pMonitor->GetKeptFrame(unFrame);
                samples.push_back(left);
                samples.push_back(right);
            }
        }
        sound.push_back(Array(samples));
    }
    AppendKey(sText, "soundData", Rows(sound), false);

    // Without a headset these keys and eyeTracking are missing altogether, unlike the input and
    // sound keys, which are then written with empty rows.
    if (headset) {
        AppendKey(sText, "networkBandwidthTest", JsonString(headset->sNetworkTest), false);
        AppendKey(sText, "networkBandwidthTarget", Format("%.6f", headset->flBandwidthTarget),
                  false);
    }
}

// Appends one JSON object to sText. The keys come in a fixed order and only the last one,
// "variables", goes without a comma, so new keys belong before it.
void TRLDebugPanel::WriteVerboseLog(std::string& sText) {
    const uint64_t ulNow = static_cast<uint64_t>(TRLGetMicroseconds());
    sText += "{\n";
    AppendKey(sText, "logVersion", "1", false);
    AppendKey(sText, "thisVersion", std::to_string(k_unThisProtocolVersion), false);
    AppendKey(sText, "remoteVersion", std::to_string(m_sources.host.RemoteProtocolVersion()),
              false);
    AppendKey(sText, "nowUS", std::to_string(ulNow), false);
    // The low 32 bits of the same time, which start again from 0 about every 71.6 minutes.
    AppendKey(sText, "nowTS", std::to_string(static_cast<uint32_t>(ulNow)), false);

    std::vector<std::string> timing;
    std::vector<std::string> latency;
    if (const TRLFrameStats* pFrames = m_sources.pFrameStats) {
        const std::vector<TRLFrameRecord_t> records =
            pFrames->NewestRecords(TRLFrameStats::k_unRingSize);
        // The two newest frames are still on their way.
        for (size_t unBack = 2; unBack < records.size(); ++unBack) {
            const TRLFrameRecord_t& record = records[unBack];
            const std::array<uint32_t, 9> times{
                record.unStartTime,     record.unSubmitTime,    record.unEncodeStartTime,
                record.unEncodeEndTime, record.unSendStartTime, record.unSendEndTime,
                record.unAckTime2,      record.unDisplayTime2,  record.unDisplayTime1};
            std::vector<int64_t> row{record.unFrameId, times[0]};
            // After the first time only the differences are stored, so adding them up gives each
            // time back. They are taken in 64 bits and may be negative: the times 1000, 1400 and 0
            // are written as 1000, 400 and -1400.
            for (size_t i = 1; i < times.size(); ++i)
                row.push_back(static_cast<int64_t>(times[i]) - static_cast<int64_t>(times[i - 1]));
            // Completes the row to 13 numbers: the frame id, the first time, 8 differences and
            // these three values as they are.
            row.insert(row.end(), {record.unTargetTime, record.unAckTime3, record.unStartValue});
            latency.push_back(Array(row));
        }
    }
    if (const TRLTimingRings* pRings = m_sources.pTimingRings) {
        for (size_t unRing = 0; unRing < TRLTimingRings::k_unRings; ++unRing)
            timing.push_back(Array(TimingDeltas(pRings->Read(static_cast<int>(unRing)))));
    }
    AppendKey(sText, "deltaTimingLog", Rows(timing), false);
    AppendKey(sText, "latencyLog", Rows(latency), false);
    // Without frame statistics the histogram keys are left out, whereas latencyLog above is still
    // written as an empty array.
    if (const TRLFrameStats* pFrames = m_sources.pFrameStats) {
        AppendKey(sText, "sPingHistogramv1", HistogramArray(pFrames->m_pingHistogram), false);
        AppendKey(sText, "sAllTimePingHistogramSumOS",
                  HistogramArray(pFrames->m_ackLatencyMaximumHistogram), false);
        AppendKey(sText, "sAllTimePingHistogramSum", HistogramArray(pFrames->m_ackLatencyHistogram),
                  false);
        AppendKey(sText, "cPingHistogramv1", HistogramArray(pFrames->m_latencyPeakHistogram),
                  false);
        AppendKey(sText, "sRXFailHistogramv1", HistogramArray(pFrames->m_serverFailHistogram),
                  false);
        AppendKey(sText, "cRXFailHistogramv1", HistogramArray(pFrames->m_clientFailHistogram),
                  false);
        AppendKey(sText, "encTimeHistogramv1", HistogramArray(pFrames->m_encodeToSendHistogram),
                  false);
    }
    AppendDeviceLogs(sText);
    std::vector<std::string> variables;
    // One row for each statistic: 1 or 0 for bLocal, the name, and the value, which is quoted for
    // text entries and a number with six decimals otherwise.
    for (const TRLStatisticEntry_t& entry : m_sources.stats.Snapshot()) {
        variables.push_back(
            "[" + std::to_string(entry.bLocal ? 1 : 0) + "," + JsonString(entry.sName) + "," +
            (entry.bText ? JsonString(entry.sText) : Format("%.6f", entry.flValue)) + "]");
    }
    AppendKey(sText, "variables", Rows(variables), true);
    sText += "}\n";
}
