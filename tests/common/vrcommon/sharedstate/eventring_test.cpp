#include "support/counting/allocations.h"
#include "support/flagbytes.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "vrcommon/sharedstate/eventring.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <cstring>
#include <thread>

using namespace support;

namespace {

constexpr uint32_t k_unEventsPerWriter = 200;

CHILD_PROCESS(PostEvents) {
    CEventRingWriter writer;
    if (!writer.Init())
        return 1;
    const uint32_t unWriter = std::stoi(arguments[0]);
    for (uint64_t n = 0; n < k_unEventsPerWriter; ++n)
        writer.Write({.unDeviceIndex = unWriter, .data = {{n}}});
    return 0;
}

constexpr char k_pchLapLine[] = "were written over unread";

/// A record whose every field says which it is, so that a reader sees one torn between two.
VREventRecord_t NumberedRecord(uint64_t ulNumber) {
    VREventRecord_t record{.unDeviceIndex = uint32_t(ulNumber), .nTicks = int64_t(ulNumber)};
    std::fill(std::begin(record.data.rulWords), std::end(record.data.rulWords), ulNumber);
    return record;
}

bool IsWhole(const VREventRecord_t& record) {
    const uint64_t ulNumber = record.data.rulWords[0];
    return record.unDeviceIndex == uint32_t(ulNumber) && record.nTicks == int64_t(ulNumber) &&
           std::all_of(std::begin(record.data.rulWords), std::end(record.data.rulWords),
                       [&](uint64_t ulWord) { return ulWord == ulNumber; });
}

/// Joins a ring that has been written to: from its end, and from the slot that a connect's answer
/// gave before the last few events.
CHILD_PROCESS(JoinLate) {
    CReadOnlySharedBlock<EventRing_t> view;
    if (!view.Init())
        return 1;
    const uint32_t unSlot = std::stoul(arguments.at(0));
    auto fromSlot = CEventRingReader::AtSlot(view, unSlot);
    auto atEnd = CEventRingReader::AtEnd(view);
    if (atEnd.Read(view))
        return 2;
    std::vector<uint64_t> numbers;
    while (const auto record = fromSlot.Read(view))
        numbers.push_back(record->data.rulWords[0]);
    return numbers == std::vector<uint64_t>{1000, 1001, 1002} ? 0 : 3;
}

class EventRing : public PrivateSystem {
protected:
    void SetUp() override { ASSERT_TRUE(InitSharedResourceNamespace() && m_writer.Init()); }
    void TearDown() override { ShutdownSharedResourceNamespace(); }

    CEventRingWriter m_writer;
    const CSharedBlock<EventRing_t>& m_ring = m_writer.GetBlock();
};

TEST_F(EventRing, EventsOfSeveralProcessesArriveInOrderAcrossTheWrap) {
    for (int n = 0; n < 400; ++n)
        m_writer.Write({});
    CReadOnlySharedBlock<EventRing_t> view;
    ASSERT_TRUE(view.Init());
    auto reader = CEventRingReader::AtEnd(view);

    const CChildProcess writers[] = {StartChild("PostEvents", {"0"}),
                                     StartChild("PostEvents", {"1"})};
    std::array<uint64_t, 2> counts{};
    while (counts[0] + counts[1] < 2 * k_unEventsPerWriter) {
        ASSERT_TRUE(m_writer.WaitForWrite(30'000));
        while (const auto record = reader.Read(view))
            ASSERT_EQ(record->data.rulWords[0], counts.at(record->unDeviceIndex)++);
    }
}

/// Writers never wait for a slow reader: once they have lapped it, it loses the oldest that it
/// has not read, and says so, but never mistakes a full ring for an empty one. The first lap
/// brings a line, and those that follow it soon are counted into the next.
TEST_F(EventRing, AReaderThatWritersLapKeepsTheNewestInOrderAndSaysWhatItLost) {
    CReadOnlySharedBlock<EventRing_t> view;
    ASSERT_TRUE(view.Init());
    CLogCapture log;
    uint64_t ulNumber = 0;
    for (const uint64_t ulWritten : {511, 512, 513, 1024, 5000}) {
        SCOPED_TRACE(ulWritten);
        auto reader = CEventRingReader::AtEnd(view);
        const uint64_t ulFirst = ulNumber;
        for (; ulNumber < ulFirst + ulWritten; ++ulNumber)
            m_writer.Write(NumberedRecord(ulNumber));

        const uint64_t ulKept = std::min<uint64_t>(ulWritten, EventRing_t::k_unCapacity);
        for (uint64_t ulExpected = ulNumber - ulKept; ulExpected < ulNumber; ++ulExpected) {
            const std::optional<VREventRecord_t> record = reader.Read(view);
            ASSERT_TRUE(record);
            ASSERT_EQ(record->data.rulWords[0], ulExpected);
        }
        EXPECT_FALSE(reader.Read(view));
        EXPECT_EQ(log.Count(k_pchLapLine), ulWritten > ulKept ? 1u : 0u) << log.Text();
    }
    EXPECT_TRUE(log.Contains("Fell 513 events behind")) << log.Text();
}

/// A reader on another thread, which writers lap now and then, and a client that joins late.
TEST_F(EventRing, ReadersOnOtherThreadsAndInLaterProcessesSeeWholeRecordsInOrder) {
    constexpr uint64_t k_ulEvents = 20'000;
    CReadOnlySharedBlock<EventRing_t> view;
    ASSERT_TRUE(view.Init());
    auto reader = CEventRingReader::AtEnd(view);
    std::thread writer([&] {
        for (uint64_t n = 0; n < k_ulEvents; ++n)
            m_writer.Write(NumberedRecord(n));
    });
    const std::atomic<uint64_t>& ulWritten = view.GetUnlocked()->ulWrittenCount;
    uint64_t ulRead = 0;
    bool bInOrder = true;
    bool bWhole = true;
    for (std::optional<uint64_t> ulLast; !ulLast || *ulLast + 1 < k_ulEvents;) {
        while (const auto record = reader.Read(view)) {
            bWhole &= IsWhole(*record);
            bInOrder &= !ulLast || record->data.rulWords[0] > *ulLast;
            ulLast = record->data.rulWords[0];
            ++ulRead;
        }
        // Now and then it lets the writer lap it, twice over, while the writer goes on.
        if (ulRead % 2000 < 20) {
            const uint64_t ulLapped =
                std::min(ulWritten.load() + 2 * EventRing_t::k_unCapacity, k_ulEvents);
            while (ulWritten.load() < ulLapped) {
            }
        }
    }
    writer.join();
    EXPECT_TRUE(bWhole);
    EXPECT_TRUE(bInOrder);
    EXPECT_LT(ulRead, k_ulEvents) << "never lapped";

    // A client that connects now is told the slot of the next event, and opens the ring later.
    const uint32_t unSlot = CEventRingReader::AtEnd(view).GetSlot();
    for (uint64_t n = 1000; n < 1003; ++n)
        m_writer.Write(NumberedRecord(n));
    EXPECT_EQ(StartChild("JoinLate", {std::to_string(unSlot)}).Wait(), 0);
}

TEST_F(EventRing, WritingAndReadingAnEventAllocatesNothing) {
    CReadOnlySharedBlock<EventRing_t> view;
    ASSERT_TRUE(view.Init());
    auto reader = CEventRingReader::AtEnd(view);
    m_writer.Write({});
    ASSERT_TRUE(reader.Read(view));

    const size_t unBefore = GetThreadAllocations();
    for (uint64_t n = 0; n < 2 * EventRing_t::k_unCapacity; ++n) {
        m_writer.Write(NumberedRecord(n));
        ASSERT_TRUE(reader.Read(view));
        ASSERT_FALSE(reader.Read(view));
    }
    EXPECT_EQ(GetThreadAllocations(), unBefore);
}

TEST_F(EventRing, DamagedIndicesAreNeverFollowed) {
    m_ring.Lock()->unWriteIndex = 1'000'000;
    CEventRingReader reader;
    EXPECT_FALSE(reader.Read(m_ring));
    m_writer.Write({.unDeviceIndex = 3});
    EXPECT_EQ(reader.Read(m_ring).value().unDeviceIndex, 3u);

    auto astray = CEventRingReader::AtSlot(m_ring, 512);
    EXPECT_FALSE(astray.Read(m_ring));
    EXPECT_EQ(astray.GetSlot(), 1u);

    // A count set back behind its readers starts them again where it stands.
    m_ring.Lock()->ulWrittenCount = 0;
    EXPECT_FALSE(reader.Read(m_ring));
    m_writer.Write({.unDeviceIndex = 4});
    EXPECT_EQ(reader.Read(m_ring).value().unDeviceIndex, 4u);
}

/// Each flag of the event data, in an event whose type says that its data is the flag's record.
struct EventFlag_t {
    const char* pchName;
    vr::EVREventType eType;
    bool& (*pfnFlag)(vr::VREventData_t& data);
};

constexpr EventFlag_t k_eventFlags[] = {
    {"finger down", vr::VREvent_TouchPadMove,
     [](vr::VREventData_t& data) -> bool& { return data.touchPad.bFingerDown; }},
    {"forced", vr::VREvent_Quit,
     [](vr::VREventData_t& data) -> bool& { return data.process.bForced; }},
    {"connection lost", vr::VREvent_SceneAppPipeDisconnected,
     [](vr::VREventData_t& data) -> bool& { return data.process.bConnectionLost; }},
    {"room setup step", vr::VREvent_RoomSetupStep,
     [](vr::VREventData_t& data) -> bool& { return data.roomSetupStep.bFlag; }},
    {"muted", vr::VREvent_Audio_RecordingMuteChanged,
     [](vr::VREventData_t& data) -> bool& { return data.bMuted; }},
};

/// Any process may post an event or write over the ring, so readers are handed flags that hold
/// 0 or 1 whatever byte was left in them, and the rest of the record as it was written.
TEST_F(EventRing, FlagsOfTheRecordThatTheTypeCarriesReadAsYesOrNo) {
    CReadOnlySharedBlock<EventRing_t> view;
    ASSERT_TRUE(view.Init());
    for (const EventFlag_t& flag : k_eventFlags) {
        for (const uint8_t ubByte : k_rgubFlagBytes) {
            SCOPED_TRACE(testing::Message() << flag.pchName << ", byte " << int(ubByte));
            VREventRecord_t posted{.eType = flag.eType, .unDeviceIndex = 5};
            posted.data.rulWords[5] = 0x02'7F'80'FF'02'7F'80'FF;
            Scribble(flag.pfnFlag(posted.data), ubByte);
            auto reader = CEventRingReader::AtEnd(view);
            m_writer.Write(posted);

            std::optional<VREventRecord_t> read = reader.Read(view);
            ASSERT_TRUE(read);
            EXPECT_EQ(int(ByteOf(flag.pfnFlag(read->data))), ubByte != 0 ? 1 : 0);
            // Loaded as readers load it, which the sanitizers check.
            EXPECT_EQ(flag.pfnFlag(read->data), ubByte != 0);
            Scribble(flag.pfnFlag(read->data), ubByte);
            EXPECT_EQ(std::memcmp(&read->data, &posted.data, sizeof(posted.data)), 0);
            EXPECT_EQ(read->unDeviceIndex, 5u);
        }
    }
}

/// The same bytes mean something else in the records of other events: letters, handles, values
/// that only a driver knows.
TEST_F(EventRing, DataOfEventsWithoutFlagsIsReadAsWritten) {
    CReadOnlySharedBlock<EventRing_t> view;
    ASSERT_TRUE(view.Init());
    for (const vr::EVREventType eType :
         {vr::VREvent_KeyboardCharInput, vr::VREvent_PropertyChanged, vr::VREvent_ButtonPress,
          vr::EVREventType(vr::VREvent_VendorSpecific_Reserved_Start + 7)}) {
        SCOPED_TRACE(eType);
        VREventRecord_t posted{.eType = eType};
        for (size_t i = 0; i < sizeof(posted.data); ++i)
            reinterpret_cast<uint8_t*>(&posted.data)[i] = uint8_t(0x41 + i);
        auto reader = CEventRingReader::AtEnd(view);
        m_writer.Write(posted);

        const std::optional<VREventRecord_t> read = reader.Read(view);
        ASSERT_TRUE(read);
        EXPECT_EQ(std::memcmp(&read->data, &posted.data, sizeof(posted.data)), 0);
    }
}

TEST(EventConversion, WritesNoMoreThanTheCallersSizeAndOneEvent) {
    vr::VREvent_t source{.unDeviceIndex = 2, .flAgeSeconds = 100};
    std::memset(&source.data, 0x11, sizeof(source.data));
    const VREventRecord_t record = VREventToRecord(source);

    for (const auto& [unSize, unWritten] : {std::pair{15u, 0u}, {16, 16}, {40, 40}, {128, 64}}) {
        vr::VREvent_t events[2];
        std::memset(events, 0xEE, sizeof(events));
        EXPECT_EQ(ConvertQueuedEventToVREvent(events, record, unSize), unWritten > 0);
        const auto bytes = std::as_bytes(std::span(events));
        for (size_t i = offsetof(vr::VREvent_t, data); i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], std::byte(i < unWritten ? 0x11 : 0xEE)) << unSize;
        if (unWritten > 0) {
            EXPECT_NEAR(events[0].flAgeSeconds, 110, 10.01);
        }
    }
    EXPECT_FALSE(ConvertQueuedEventToVREvent(nullptr, record, 64));
}

} // namespace
