#include "support/privatesystem.h"
#include "vrcommon/sharedstate/eventring.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <cstring>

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

TEST_F(EventRing, DamagedIndicesAreNeverFollowed) {
    m_ring.Lock()->unWriteIndex = 1'000'000;
    CEventRingReader reader;
    EXPECT_FALSE(reader.Read(m_ring));
    m_writer.Write({.unDeviceIndex = 3});
    EXPECT_EQ(reader.Read(m_ring).value().unDeviceIndex, 3u);

    CEventRingReader astray(512);
    EXPECT_FALSE(astray.Read(m_ring));
    EXPECT_EQ(astray.GetIndex(), 1u);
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
