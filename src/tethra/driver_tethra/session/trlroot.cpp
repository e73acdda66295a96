/*
 * Owns the data links, the events thread and the session's clock and shared values. The
 * constructor makes the links; Init then keys and starts them, registers the value listeners and
 * starts the events thread. That thread takes timed items from the work queue, where each tick
 * queues its successor and drives the links, the audio and the connection check. Received records
 * are dispatched by type, while statistics and audio go to objects that are set from outside and
 * may be absent. Shutdown and the destructor both stop the thread before the audio and the links.
 */
#include "tethra/driver_tethra/session/trlroot.h"

#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlfiletimewatch.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trlkeytext.h"

#include "vrcore/log.h"
#include "vrcore/thread.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t k_unStatisticsRecordType = 7;
constexpr uint8_t k_unEchoRequestType = 20;
constexpr uint8_t k_unEchoReplyType = 21;
constexpr uint32_t k_unTickMicroseconds = 1000;
constexpr uint32_t k_unOneSecond = 1000000;
constexpr int32_t k_nOneSecondLagLimit = 200000;

/// The remote addresses in the order that their links are made: a dongle address goes last,
/// and of equal addresses only the last stays, so that the last one becomes the current link.
std::vector<std::string> OrderRemoteAddresses(std::vector<std::string> addresses) {
    const auto dongle = std::find_if(addresses.begin(), addresses.end(), [](const auto& sAddress) {
        return sAddress.starts_with(TRLRoot::k_pchDongleSubnetPrefix);
    });
    // Only the first dongle address is moved: it is appended, and the loop below drops its earlier
    // copy. For {dongle, A, B, A} the list grows to {dongle, A, B, A, dongle}, and keeping just
    // the last of equals gives {B, A, dongle}.
    if (dongle != addresses.end())
        addresses.push_back(*dongle);
    std::vector<std::string> ordered;
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (std::find(addresses.begin() + static_cast<ptrdiff_t>(i) + 1, addresses.end(),
                      addresses[i]) == addresses.end())
            ordered.push_back(addresses[i]);
    }
    return ordered;
}

void WipeBuffer(std::span<char> buffer) {
    // Writing through a volatile pointer keeps the compiler from dropping the stores, as it may do
    // for a buffer that is not read again.
    volatile char* const pBytes = buffer.data();
    for (size_t i = 0; i < buffer.size(); ++i)
        pBytes[i] = 0;
}

} // namespace

TRLRoot::TRLRoot(const TRLRootArgs& args, bool bServerMode)
    : m_bServerMode(bServerMode), m_args(args) {
    LogInfo("TRLRoot::TRLRoot() Parsing Data\n");
    TRLSetDriverLogEnabled(true);
    LogInfo("TRLRoot::TRLRoot() sReqEncMode = %s\n", m_args.sReqEncMode.c_str());
    m_eTransportMode = EncModeFromString(m_args.sReqEncMode);
    if (m_eTransportMode == TRLTransportMode_Unknown)
        LogWithLevel(LogLevel_Fatal, "Error: Unknown transport mode (%s) requested",
                     m_args.sReqEncMode.c_str());
    LogInfo("TRLRoot::TRLRoot() Parsing Arg (%d)\n", m_args.bHasConnectionBytes ? 1 : 0);
    LogInfo("TRLRoot::TRLRoot() Arg Parsed\n");
    CreateDataLinks();
    for (const auto& pLink : m_links)
        pLink->HandleFECChange(32);
}

TRLRoot::~TRLRoot() {
    TRLSetDriverLogEnabled(false);
    // The events thread goes first, since its ticks call into the audio and the links that are
    // stopped next.
    StopEventsThread();
    if (m_pAudio)
        m_pAudio->Stop();
    for (const auto& pLink : m_links)
        pLink->Shutdown();
}

void TRLRoot::CreateDataLinks() {
    // With bServerUDP off and no remote address no link is made. Init accepts this and still
    // starts the events thread.
    if (!m_args.bServerUDP && m_args.udpRemoteAddresses.empty())
        return;
    const std::vector<std::string> addresses = OrderRemoteAddresses(m_args.udpRemoteAddresses);
    if (addresses.empty()) {
        LogInfo("No links? Server-as-client Mode?");
        m_links.push_back(std::make_unique<TRLDataLinkUDP>(*this, m_args.bServerUDP, "", "",
                                                           m_eTransportMode, k_usDefaultPort));
    } else {
        LogInfo("UDPServerAddresses:\n");
        for (size_t i = 0; i < addresses.size(); ++i) {
            m_links.push_back(std::make_unique<TRLDataLinkUDP>(*this, m_args.bServerUDP,
                                                               addresses[i], m_args.sBindAddress,
                                                               m_eTransportMode, k_usDefaultPort));
            LogInfo("\t%s %c\n", addresses[i].c_str(), i + 1 == addresses.size() ? '*' : ' ');
        }
    }
    // Both branches above add at least one link, so back() is valid. The last link becomes the
    // current one until a record of type 1 arrives on another.
    if (!m_pLink)
        m_pLink = m_links.back().get();
    LogInfo("Active Data Links: m_pLink:%p pTcpLink:%p pUdpLink:%p\n",
            static_cast<void*>(m_pLink.load()), nullptr, static_cast<void*>(m_links.back().get()));
}

int TRLRoot::Init() {
    // An unknown mode still protects the link as MID0 does.
    const ETRLTransportMode eKeyMode =
        m_eTransportMode == TRLTransportMode_Unknown ? TRLTransportMode_Mid0 : m_eTransportMode;
    std::optional<TRLKeyText> keyText = TRLKeyText::Generate(eKeyMode);
    if (!keyText) {
        LogWithLevel(LogLevel_Fatal, "Error: Failed to generate crypt random data.");
        return 1;
    }
    uint16_t usPort = k_usDefaultPort;
    int nLastFailure = 0;
    uint32_t unFailed = 0;
    for (const auto& pLink : m_links) {
        // A keying failure ends Init at once, while a link that fails to start is only counted.
        // Each link is given the requested mode, even an unknown one; the substitute above serves
        // only to generate the key text.
        if (const int nResult =
                pLink->InitCrypt(keyText->Buffer(), keyText->Length(), m_eTransportMode))
            return nResult;
        if (const int nResult = pLink->Init()) {
            LogInfo("Datalink failed with %d\n", nResult);
            ++unFailed;
            nLastFailure = nResult;
            continue;
        }
        // Overwritten by each link that starts, so the connection info gets the port of the last
        // one, or the default port if none started.
        usPort = pLink->GetPort();
    }

    std::array<char, TRLKeyText::k_unBufferSize> keyBuffer{};
    std::copy(keyText->Buffer().begin(), keyText->Buffer().end(), keyBuffer.begin());
    keyText.reset();
    // Connection info is made when at least one link started or when there are none at all. With 1
    // of 2 failed, 1 < 2 holds and Init goes on; with 2 of 2 failed the result is 0 here, and the
    // check further down returns the last link's error.
    const int nInfo =
        unFailed < m_links.size() || m_links.empty()
            ? CreateConnectionInfo(k_usDefaultPort, usPort, keyBuffer.data() + k_unKeyTextOffset,
                                   keyBuffer.data(),
                                   static_cast<int32_t>(std::strlen(keyBuffer.data())))
            : 0;
    // Wiped before the result is looked at, so that none of the returns below leaves the key text
    // in this buffer.
    WipeBuffer(keyBuffer);
    if (nInfo == 1) {
        LogWithLevel(LogLevel_Fatal, "CreateConnectionInfo PermanentFailure.  Code %d\n", nInfo);
        return 1;
    }
    if (nInfo != 0) {
        LogInfo("CreateConnectionInfo failed.  Code %d\n", nInfo);
        return nInfo;
    }
    if (!m_links.empty() && unFailed == m_links.size()) {
        LogInfo("%u of %u datalinks failed to initialize. Returning the last failure.", unFailed,
                static_cast<uint32_t>(m_links.size()));
        return nLastFailure;
    }
    // Listeners and thread come last, so that none of the failing returns above leaves an events
    // thread running.
    RegisterValueListeners();
    m_thdEventsThread = std::thread([this] { EventsThread(); });
    return 0;
}

void TRLRoot::RegisterValueListeners() {
    m_values.AddVariableListener(
        28,
        [this](ValueTransportID unId, bool bReceived) {
            int32_t nDecay = 0;
            if (bReceived && m_values.GetVariable(unId, &nDecay, sizeof(nDecay)) ==
                                 static_cast<int32_t>(sizeof(nDecay)))
                m_clock.SetLatencyDecay(nDecay);
        },
        this);
    m_values.AddVariableListener(
        41,
        [this](ValueTransportID unId, bool bReceived) {
            int32_t nQoS = 0;
            // The current link can be switched while this runs, so the pointer is loaded once, and
            // the same copy is tested and used.
            TRLDataLink* const pLink = m_pLink;
            if (bReceived && pLink &&
                m_values.GetVariable(unId, &nQoS, sizeof(nQoS)) >=
                    static_cast<int32_t>(sizeof(nQoS)))
                pLink->SetQoS(nQoS != 0);
        },
        this);
}

void TRLRoot::Shutdown() {
    LogInfo("TRLRoot::Shutdown() start\n");
    StopEventsThread();
    LogInfo("TRLRoot::Shutdown() m_thdEventsThread complete\n");
    if (m_pAudio)
        m_pAudio->Stop();
    LogInfo("TRLRoot::Shutdown() m_pAudio->Stop() done\n");
    LogInfo("TRLRoot::Shutdown() m_pLink->PrepareForPossibleShutdown()\n");
    for (const auto& pLink : m_links) {
        pLink->PrepareForPossibleShutdown();
        pLink->Shutdown();
    }
    LogInfo("TRLRoot::Shutdown() complete\n");
}

void TRLRoot::StopEventsThread() {
    // The flag must be set before the wake; in the other order the thread could wake, find it
    // still false and go back to waiting.
    m_bStop = true;
    m_workQueue.Wake();
    // Shutdown and the destructor both come here, and a thread already joined is no longer
    // joinable, so the second call passes through.
    if (m_thdEventsThread.joinable())
        m_thdEventsThread.join();
}

void TRLRoot::EventsThread() {
    SetThreadNameForDebugger("TRLRoot::EventsThread");
    while (!m_bStop) {
        // The queue may return without an item, in which case the loop just tests the stop flag
        // again.
        if (const std::optional<TRLWorkItem_t> item = m_workQueue.TakeDue())
            OnWorkItem(*item);
    }
}

void TRLRoot::QueueWorkItem(const TRLWorkItem_t& item) {
    m_workQueue.Queue(item);
}

void TRLRoot::QueueWorkItem(ETRLWorkItemKind eKind, uint32_t unDelayMicroseconds, uint8_t unData) {
    TRLWorkItem_t item;
    item.unKind = eKind;
    // A 32-bit microsecond count wraps after about 71 minutes. The unsigned sum wraps with it, so
    // due times have to be compared by their difference and not by size.
    item.unDueTime = TRLGetMicroseconds32() + unDelayMicroseconds;
    item.data[0] = unData;
    QueueWorkItem(item);
}

void TRLRoot::OnWorkItem(const TRLWorkItem_t& item) {
    switch (item.unKind) {
    case TRLWorkItem_Tick:
        HandleTick(item);
        break;
    case TRLWorkItem_DebugRefresh:
        RequestDebugRedraw();
        // A refresh also queues a watch step, which in turn queues the one-second item once a
        // second has passed.
        QueueWorkItem(TRLWorkItem_WatchStep);
        if (m_pAudio)
            m_pAudio->UpdateStatistics();
        break;
    case TRLWorkItem_WatchStep:
        HandleWatchStep();
        break;
    case TRLWorkItem_OneSecond:
        // Edited files of the driver's resources are seen within a second each.
        TRLFileTimeWatch::Get().Step();
        break;
    default:
        break;
    }
}

void TRLRoot::HandleTick(const TRLWorkItem_t& item) {
    const uint32_t unNow = TRLGetMicroseconds32();
    // The copy keeps the item's kind and data, and only the due time changes. A tick due at 5000
    // and handled at 5300 is 300 late, so the next is due at 6000; handled at 7500 it is 2500
    // late, and the grid restarts with 8500 instead of running the missed ticks.
    TRLWorkItem_t next = item;
    // On a 1 ms grid from the tick's own due time, unless it fell more than a tick behind.
    next.unDueTime = TRLMicrosecondsBetween(item.unDueTime, unNow) <= int32_t(k_unTickMicroseconds)
                         ? item.unDueTime + k_unTickMicroseconds
                         : unNow + k_unTickMicroseconds;
    QueueWorkItem(next);
    for (const auto& pLink : m_links)
        pLink->Tick();
    if (m_pAudio)
        m_pAudio->Tick();
    UpdateConnectionActivity();
}

void TRLRoot::UpdateConnectionActivity() {
    // An arrival time of 0 means that no record has come yet, so a new session counts as inactive
    // until NoteRecordArrival is first called.
    const int64_t nLastArrival = m_nLastRecordArrival;
    const bool bActive =
        nLastArrival != 0 && TRLGetMicroseconds() - nLastArrival < k_nConnectionTimeoutMicroseconds;
    // The handlers run only when the state flips, not on each tick; the new state is stored before
    // they are called.
    if (bActive == m_bConnectionActive)
        return;
    m_bConnectionActive = bActive;
    if (bActive)
        OnConnectionRestored();
    else
        OnConnectionLost();
}

void TRLRoot::HandleWatchStep() {
    const uint32_t unNow = TRLGetMicroseconds32();
    if (TRLMicrosecondsBetween(m_unLastOneSecondTime, unNow) < int32_t(k_unOneSecond))
        return;
    TRLWorkItem_t item;
    item.unKind = TRLWorkItem_OneSecond;
    item.unDueTime = unNow;
    QueueWorkItem(item);
    // Stepping by a whole second instead of to the current time keeps lateness from adding up.
    // With the last mark at 10.00 s, a step at 11.05 s moves it to 11.00 s, so the next is due at
    // 12.00 s. A step at 11.30 s would leave it 300 ms behind, over the 200 ms limit, so the mark
    // is set to 11.30 s.
    m_unLastOneSecondTime += k_unOneSecond;
    if (TRLMicrosecondsBetween(m_unLastOneSecondTime, unNow) > k_nOneSecondLagLimit)
        m_unLastOneSecondTime = unNow;
}

void TRLRoot::OnMessage(const TRLRecord_t& record, TRLDataLink& link) {
    switch (record.header.unType) {
    case 1:
        // The link that delivered this record becomes the current one, which echo replies and the
        // QoS listener then use.
        m_pLink = &link;
        break;
    case k_unStatisticsRecordType:
        AddFrameLogBytes(6, record.header.usLength + 12u);
        // The payload is cut to whole statistics records: the division drops a remainder, so a
        // length of two records and 3 bytes passes on just the two.
        ReceiveStatistics(
            record.Payload().first(record.header.usLength / ITRLStatisticsTable::k_unRecordSize *
                                   ITRLStatisticsTable::k_unRecordSize));
        break;
    case 13:
        m_values.ProcessPayload(record.payload, record.header.usLength);
        break;
    case k_unEchoRequestType:
        AnswerEchoRequest(record);
        break;
    default:
        break;
    }
}

void TRLRoot::AnswerEchoRequest(const TRLRecord_t& record) {
    TRLDataLink* const pLink = m_pLink;
    if (!pLink)
        return;
    // The requester names the length of the reply in usExtra, limited here to what a record can
    // hold. The reply repeats the request's sequence so that the two can be matched, and it leaves
    // on the current link, which need not be the one that brought the request.
    const uint16_t usLength = std::min<uint16_t>(record.header.usExtra, k_unTRLMaxRecordPayload);
    TRLRecordPtr pReply =
        TRLNewRecord(TRLRecordClass_Session, k_unEchoReplyType, record.header.usSequence, usLength);
    if (!pReply)
        return;
    // Copies the shorter of the two lengths, so that neither payload is overrun: a request of 4
    // bytes that asks for 8 has 4 copied.
    const size_t unCopied = std::min<size_t>(usLength, record.header.usLength);
    std::memcpy(pReply->payload, record.payload, unCopied);
    pLink->QueueMessage(std::move(pReply), true);
}

size_t TRLRoot::ReadConnectionArgs(std::span<char> buffer, const TRLRootArgs&) {
    // The PC's end is never handed connection bytes.
    if (!buffer.empty())
        buffer[0] = 0;
    return 0;
}

int TRLRoot::CreateConnectionInfo(int32_t, int32_t, const char*, char*, int32_t) {
    return 0;
}

// Only computes the size to send and leaves the record unchanged. The variable part's size is read
// from bytes 30 and 31; 0 stands for 240, and anything above 380 is cut to 380. So 0 gives 56 +
// 240 = 296 bytes, 100 gives 156 and 500 gives 436.
size_t TRLRoot::FillOutgoingRecord(TRLRecord_t& record) {
    constexpr size_t k_unVariableSizeOffset = 30;
    constexpr uint16_t k_usDefaultVariableSize = 240;
    uint16_t usVariableSize = 0;
    std::memcpy(&usVariableSize,
                reinterpret_cast<const std::byte*>(&record) + k_unVariableSizeOffset,
                sizeof(usVariableSize));
    if (usVariableSize == 0)
        usVariableSize = k_usDefaultVariableSize;
    return 56 + std::min<size_t>(usVariableSize, 380);
}

int64_t TRLRoot::NoteRecordArrival() {
    // Stores the new arrival and returns the previous one in a single atomic step. The tick
    // measures the connection timeout from this value.
    return m_nLastRecordArrival.exchange(TRLGetMicroseconds());
}

void TRLRoot::SetFramePeriod(uint32_t unPeriod) {
    // The pacing divides by the period and by frames per few seconds: neither may be 0.
    if (unPeriod == 0 || unPeriod > k_unMaxFramePeriod) {
        LogInfo("TRLRoot: a frame period of %u us is refused; it stays %u us\n", unPeriod,
                m_unFramePeriod.load());
        return;
    }
    m_unFramePeriod = unPeriod;
}

uint32_t TRLRoot::NextFrameTime(uint32_t unTime) const {
    // Loaded once, so that the test for 0 and the division see the same period even if
    // SetFramePeriod runs in between.
    const uint32_t unPeriod = m_unFramePeriod;
    if (unPeriod == 0)
        return unTime;
    // Finds the first point at or after unTime on the grid through reference plus offset. The
    // signed 32-bit difference works on both sides of that point and across a wrap. With the point
    // at 1000 and a period of 300, time 350 gives 650 % 300 = 50 and so 400; time 1100 gives -100,
    // raised to 200, and so 1300.
    const int64_t nPhase =
        static_cast<int32_t>(m_unPhaseReference + m_unPhaseOffset - unTime) % int64_t(unPeriod);
    return unTime + static_cast<uint32_t>(nPhase < 0 ? nPhase + unPeriod : nPhase);
}

void TRLRoot::SampleClock(uint32_t unRemoteSend, uint32_t unLocalReceive) {
    m_clock.Sample(unRemoteSend, unLocalReceive);
}

uint32_t TRLRoot::TicksToSessionTime(uint64_t ulTicks) {
    {
        const std::scoped_lock lock(m_tickClockMutex);
        // A weight of 0 means that the offset has not been calibrated yet. The block ends the lock
        // before CalibrateTickClock is called, because that takes the same mutex itself.
        if (m_flTickClockWeight != 0)
            return static_cast<uint32_t>(m_nTickClockOffset + static_cast<int64_t>(ulTicks / 1000));
    }
    CalibrateTickClock(ulTicks, TRLGetMicroseconds32());
    const std::scoped_lock lock(m_tickClockMutex);
    return static_cast<uint32_t>(m_nTickClockOffset + static_cast<int64_t>(ulTicks / 1000));
}

void TRLRoot::CalibrateTickClock(uint64_t ulTicks, uint32_t unNowMicroseconds) {
    const std::scoped_lock lock(m_tickClockMutex);
    m_flTickClockWeight = 0.99f;
    // Ticks are nanoseconds of the clock that session times count in microseconds.
    const int32_t nError =
        static_cast<int32_t>(unNowMicroseconds - static_cast<uint32_t>(ulTicks / 1000) -
                             static_cast<uint32_t>(m_nTickClockOffset));
    // The offset falls at once but rises by only a hundredth of the error, so it stays near the
    // lowest value seen; a delay between taking the two times can only push the error up. From an
    // offset of 500, an error of -40 gives 460, while +300 gives 503. Positive errors below 100
    // change nothing, as the division yields 0.
    if (nError >= 0)
        m_nTickClockOffset += nError / 100;
    else
        m_nTickClockOffset += nError;
}

size_t TRLRoot::FillStatistics(std::span<std::byte> records, size_t unCount) {
    return m_pStatistics ? m_pStatistics->FillStatistics(records, unCount) : 0;
}

void TRLRoot::ReceiveStatistics(std::span<const std::byte> records) {
    if (m_pStatistics)
        m_pStatistics->ReceiveStatistics(records);
}

double TRLRoot::GetSessionValue(std::string_view svName, double flDefault) const {
    // Without a table the caller's default comes back, the same as a caller would pass for a name
    // it expects to be unset.
    return m_pStatistics ? m_pStatistics->GetValue(svName, flDefault) : flDefault;
}

void TRLRoot::SetSessionValue(std::string_view svName, double flValue) {
    if (m_pStatistics)
        m_pStatistics->SetValue(svName, flValue);
}

void TRLRoot::AddFrameLogBytes(int nClass, uint32_t unBytes) {
    if (m_pStatistics)
        m_pStatistics->AddFrameLogBytes(nClass, unBytes);
}

void TRLRoot::AdvanceFrameLog() {
    if (m_pStatistics)
        m_pStatistics->AdvanceFrameLog(GetFrameLogFacts());
}

TRLFrameLogFacts_t TRLRoot::GetFrameLogFacts() {
    // The latency estimate is signed and is raised to at least 0 first, since converting -1 to
    // unsigned would report 4294967295.
    return {.unEstimatedPing = static_cast<uint32_t>(std::max(m_clock.GetOneWayLatency(), 0))};
}

void TRLRoot::RecordTraceMark(char cMark, uint32_t unValue) {
    RecordDebugEvent(static_cast<uint8_t>(cMark), unValue, 0, TRLGetMicroseconds32());
}

void TRLRoot::PublishLinkOption(uint32_t unId, int32_t nValue) {
    m_values.SetVariableEx(unId, &nValue, sizeof(nValue), false);
}

std::optional<int32_t> TRLRoot::ReadLinkOption(uint32_t unId) const {
    int32_t nValue = 0;
    // Fewer than four bytes, or a negative result, counts as not set, so a partly filled value is
    // not returned.
    if (m_values.GetVariable(unId, &nValue, sizeof(nValue)) < static_cast<int32_t>(sizeof(nValue)))
        return std::nullopt;
    return nValue;
}

std::unique_ptr<ITRLControlConnection> TRLRoot::CreateControlConnection(TRLDataLinkUDP& link) {
    // Until a maker has been set, a link that asks for a control connection gets null.
    return m_makeControlConnection ? m_makeControlConnection(link) : nullptr;
}

void TRLRoot::SetStatistics(std::unique_ptr<ITRLStatisticsTable> pStatistics) {
    // Takes ownership, and a table set earlier is destroyed here, so no pointer to the old one may
    // be kept.
    m_pStatistics = std::move(pStatistics);
}

void TRLRoot::OnAudioRecord(const TRLRecord_t& record, TRLDataLink&) {
    // Audio records that arrive while no bridge is set are dropped.
    if (m_pAudio)
        m_pAudio->OnAudioRecord(record);
}

void TRLRoot::SetAudio(std::unique_ptr<ITRLAudioBridge> pAudio) {
    m_pAudio = std::move(pAudio);
}

void TRLRoot::SetControlConnectionMaker(
    std::function<std::unique_ptr<ITRLControlConnection>(TRLDataLinkUDP&)> make) {
    m_makeControlConnection = std::move(make);
}
