#include "vrcommon/perfstats/remoteperfstats.h"

#include "os/udpsocket.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/strings.h"

#include <cstring>
#include <random>
#include <zlib.h>

using namespace support;

namespace {

/// Noise, so that its datagram is longer than the record itself.
vr::FrameTiming_t MakeRecord(uint32_t unFrameIndex) {
    std::array<uint32_t, sizeof(vr::FrameTiming_t) / sizeof(uint32_t)> words;
    std::ranges::generate(words, std::mt19937(unFrameIndex));
    auto record = std::bit_cast<vr::FrameTiming_t>(words);
    record.unFrameIndex = unFrameIndex;
    return record;
}

std::vector<std::byte> Zip(std::span<const std::byte> bytes) {
    uLongf ulSize = compressBound(bytes.size());
    std::vector<std::byte> zipped(ulSize);
    compress(reinterpret_cast<Bytef*>(zipped.data()), &ulSize,
             reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    zipped.resize(ulSize);
    return zipped;
}

std::vector<std::byte> ZipRecord(uint32_t unFrameIndex) {
    const vr::FrameTiming_t record = MakeRecord(unFrameIndex);
    return Zip(std::as_bytes(std::span(&record, 1)));
}

class PerfStats : public PrivateSystem {
protected:
    PerfStats() {
        InitSharedResourceNamespaceForWatchdog();
        EXPECT_TRUE(m_block.Init({"Timings", "TimingsMutex"}));
        m_settings.Init();
        InitInterfaceContext(
            [this](std::string_view svVersion) {
                return svVersion == vr::IVRSettings_Version
                           ? static_cast<vr::IVRSettings*>(&m_settings)
                           : nullptr;
            },
            false);
    }
    ~PerfStats() override { ClearInterfaceContext(); }

    CRemotePerfStats Open(bool bReceive, const std::string& sHost) {
        m_settings.SetString("lumetra", bReceive ? "recvPerfStats" : "sendPerfStats",
                             sHost.c_str());
        return CRemotePerfStats(bReceive, &m_block, *m_block.GetUnlocked());
    }

    void Send(std::span<const std::byte> datagram) {
        const auto address = os::UdpAddress_t::Parse(m_sHost, CRemotePerfStats::k_usPort);
        ASSERT_TRUE(os::CUdpSocket::Create()->SendTo(datagram, *address));
    }

    /// Waits for a frame to be the newest remote one, and returns its slot.
    uint32_t SlotOfFrame(uint32_t unFrameIndex) {
        const vr::FrameTiming_t expected = MakeRecord(unFrameIndex);
        EXPECT_TRUE(WaitFor([&] {
            const auto pRings = m_block.Lock();
            const auto& newest = pRings->remote.At(pRings->remote.unNewestIndex);
            return std::memcmp(&newest, &expected, sizeof(expected)) == 0;
        })) << "frame "
            << unFrameIndex;
        return m_block.Lock()->remote.unNewestIndex;
    }

    /// The port is fixed, so each test process takes a loopback address of its own.
    const uint32_t m_unId = os::GetCurrentProcessId();
    const std::string m_sHost =
        FormatString("127.%u.%u.%u", 1 + (m_unId >> 16), m_unId >> 8 & 255, m_unId & 255);
    CSharedBlock<FrameTimingRings_t> m_block;
    CSettingsManager m_settings;
    CLogCapture m_log;
};

TEST_F(PerfStats, RecordsTravelFromRingToRingThirtyTwoAtATime) {
    m_block.Lock()->local.unNewestIndex = 120;
    const CRemotePerfStats receiver = Open(true, m_sHost);
    CRemotePerfStats sender = Open(false, m_sHost);
    for (uint32_t unFrame = 1; unFrame <= 40; ++unFrame) {
        const auto pRings = m_block.Lock();
        auto& ring = pRings->local;
        ring.unNewestIndex = (ring.unNewestIndex + 1) % ring.k_unCapacity;
        ring.At(ring.unNewestIndex) = MakeRecord(unFrame);
    }
    sender.Compress();
    EXPECT_EQ(SlotOfFrame(32), 0u);
    sender.Compress();
    EXPECT_EQ(SlotOfFrame(40), 8u);
    EXPECT_FALSE(m_log.Contains("dropped"));
}

TEST_F(PerfStats, WhatIsNotOneWholeRecordIsDropped) {
    const CRemotePerfStats receiver = Open(true, m_sHost);
    const std::vector<std::byte> first = ZipRecord(1);
    Send(first);
    Send(std::span(first).first(first.size() - 6)); // the rest still lies in the receiver's buffer
    Send(Zip(std::vector<std::byte>(191)));
    Send(Zip(std::vector<std::byte>(193)));
    Send(std::as_bytes(std::span("no zlib stream")));
    Send(ZipRecord(4));

    EXPECT_EQ(SlotOfFrame(4), 2u);
    EXPECT_TRUE(WaitFor([&] { return m_log.Contains("remote_perf_stats: dropped 2 frames"); }));
    EXPECT_TRUE(m_log.Contains("CRemotePerfStats::Decompress: failed to unzip data"));
}

TEST_F(PerfStats, AnEndWithoutAUsableAddressIsIdle) {
    Open(true, "").Compress();
    Open(false, "").Compress();
    EXPECT_FALSE(m_log.Contains("CRemotePerfStats"));

    Open(true, "192.0.2.1");
    EXPECT_TRUE(m_log.Contains("CRemotePerfStats::CRemotePerfStats: bind error"));
    Open(false, "headset.local").Compress();
    EXPECT_TRUE(m_log.Contains("sendPerfStats is no IPv4 address"));
}

} // namespace
