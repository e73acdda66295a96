#include "vrcommon/perfstats/remoteperfstats.h"

#include "os/udpsocket.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/assert.h"
#include "vrcore/ipc/ipcsharedstate.h"
#include "vrcore/strings.h"
#include "vrcore/thread.h"

#include <thread>

#define ZLIB_CONST
#include <zlib.h>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t k_unMostRecordsPerCall = 32;
constexpr os::Duration k_stopCheckInterval = 100ms;

/// Far more than a record needs, even one that does not compress.
using DatagramBuffer_t = std::array<std::byte, 1024>;

void LogSetupFailure(const char* pchWhat) {
    LogWithLevel(LogLevel_Error, "CRemotePerfStats::CRemotePerfStats: %s", pchWhat);
}

bool CheckZlib(const char* pchOperation, const char* pchWhat, const z_stream& stream, int nResult,
               int nExpected = Z_OK) {
    if (nResult != nExpected) {
        LogWithLevel(LogLevel_Error, "CRemotePerfStats::%s: %s (%s)", pchOperation, pchWhat,
                     stream.msg ? stream.msg : zError(nResult));
    }
    return nResult == nExpected;
}

void SetBuffers(z_stream& stream, std::span<const std::byte> input, std::span<std::byte> output) {
    stream.next_in = reinterpret_cast<const Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
}

/// A socket that may broadcast, with the address that it sends to or listens on.
struct Link_t {
    os::CUdpSocket socket;
    os::UdpAddress_t address;
};

std::optional<Link_t> OpenLink(const char* pchSettingKey) {
    char szHost[4096] = {};
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    if (vr::IVRSettings* pSettings = vr_internal::VRSettings())
        pSettings->GetString("lumetra", pchSettingKey, szHost, sizeof(szHost), &eError);
    if (eError != vr::VRSettingsError_None || !*szHost)
        return std::nullopt;

    const auto address = os::UdpAddress_t::Parse(szHost, CRemotePerfStats::k_usPort);
    auto socket = os::CUdpSocket::Create();
    if (!address)
        LogSetupFailure(FormatString("%s is no IPv4 address: %s", pchSettingKey, szHost).c_str());
    else if (!socket)
        LogSetupFailure("failed to open perf stats socket");
    else if (!socket->AllowBroadcast())
        LogSetupFailure("failed to set perf stats socket option (SO_BROADCAST)");
    else
        return Link_t{*std::move(socket), *address};
    return std::nullopt;
}

/// An end that has opened, else null.
template <typename End>
std::unique_ptr<End> OpenEnd(const CVRIPCSharedState& sharedState, FrameTimingRings_t& rings) {
    std::optional<Link_t> link = OpenLink(End::k_szSettingKey);
    if (!link)
        return nullptr;
    auto pEnd = std::make_unique<End>(*std::move(link), sharedState, rings);
    return pEnd->Open() ? std::move(pEnd) : nullptr;
}

} // namespace

class CRemotePerfStats::CSender {
public:
    static constexpr char k_szSettingKey[] = "sendPerfStats";

    CSender(Link_t link, const CVRIPCSharedState& sharedState, const FrameTimingRings_t& rings)
        : m_link(std::move(link)), m_sharedState(sharedState), m_ring(rings.local) {}
    ~CSender() { deflateEnd(&m_stream); }

    bool Open() {
        const CVRIPCSharedStateLock lock(m_sharedState);
        m_unSentIndex = m_ring.unNewestIndex;
        return CheckZlib("CRemotePerfStats", "failed to init zlib", m_stream,
                         deflateInit(&m_stream, Z_BEST_SPEED));
    }

    void SendNewRecords() {
        for (uint32_t unSent = 0; unSent < k_unMostRecordsPerCall; ++unSent) {
            const std::optional<vr::FrameTiming_t> record = TakeNextRecord();
            if (!record || !Send(*record))
                return;
        }
    }

private:
    std::optional<vr::FrameTiming_t> TakeNextRecord() {
        const CVRIPCSharedStateLock lock(m_sharedState);
        if ((m_ring.unNewestIndex - m_unSentIndex) % m_ring.k_unCapacity == 0)
            return std::nullopt;
        // The receiving end reads it as any reader of the ring does.
        return m_ring.CopyAsWritten(++m_unSentIndex);
    }

    bool Send(const vr::FrameTiming_t& record) {
        if (!CheckZlib("Compress", "failed to reset zip stream", m_stream, deflateReset(&m_stream)))
            return false;
        DatagramBuffer_t datagram;
        SetBuffers(m_stream, std::as_bytes(std::span(&record, 1)), datagram);
        return CheckZlib("Compress", "failed to zip data", m_stream, deflate(&m_stream, Z_FINISH),
                         Z_STREAM_END) &&
               m_link.socket.SendTo(std::span(datagram).first(m_stream.total_out), m_link.address);
    }

    Link_t m_link;
    const CVRIPCSharedState& m_sharedState;
    const decltype(FrameTimingRings_t::local)& m_ring;
    z_stream m_stream{};
    uint32_t m_unSentIndex = 0;
};

class CRemotePerfStats::CReceiver {
public:
    static constexpr char k_szSettingKey[] = "recvPerfStats";

    CReceiver(Link_t link, const CVRIPCSharedState& sharedState, FrameTimingRings_t& rings)
        : m_link(std::move(link)), m_sharedState(sharedState), m_ring(rings.remote) {}

    ~CReceiver() {
        m_thread = {};
        inflateEnd(&m_stream);
    }

    bool Open() {
        if (!m_link.socket.AllowAddressReuse()) {
            LogSetupFailure("failed to set perf stats socket option (SO_REUSEADDR)");
            return false;
        }
        if (const os::CStatus bound = m_link.socket.Bind(m_link.address); !bound) {
            LogSetupFailure(FormatString("bind error: %d", bound.Error().Code()).c_str());
            return false;
        }
        if (!CheckZlib("CRemotePerfStats", "failed to init zlib", m_stream, inflateInit(&m_stream)))
            return false;
        m_thread = std::jthread([this](const std::stop_token& stop) { Run(stop); });
        return true;
    }

private:
    void Run(const std::stop_token& stop) {
        SetThreadNameForDebugger("RemotePerfStats");
        DatagramBuffer_t datagram;
        while (!stop.stop_requested()) {
            const auto size = m_link.socket.Receive(datagram, k_stopCheckInterval);
            if (!size || *size == 0)
                continue;
            if (const auto record = Decompress(std::span(datagram).first(*size)))
                Publish(*record);
        }
    }

    std::optional<vr::FrameTiming_t> Decompress(std::span<const std::byte> datagram) {
        if (!CheckZlib("Decompress", "failed to reset unzip stream", m_stream,
                       inflateReset(&m_stream)))
            return std::nullopt;
        vr::FrameTiming_t record;
        SetBuffers(m_stream, datagram, std::as_writable_bytes(std::span(&record, 1)));
        int nResult = inflate(&m_stream, Z_FINISH);
        if (nResult == Z_STREAM_END && m_stream.total_out != sizeof(record))
            nResult = Z_DATA_ERROR;
        if (!CheckZlib("Decompress", "failed to unzip data", m_stream, nResult, Z_STREAM_END))
            return std::nullopt;
        return record;
    }

    void Publish(const vr::FrameTiming_t& record) {
        const uint32_t unDropped = record.unFrameIndex - Append(record) - 1;
        if (unDropped != 0)
            LogInfo("remote_perf_stats: dropped %d frames", static_cast<int32_t>(unDropped));
    }

    /// Returns the frame index of the record before it.
    uint32_t Append(const vr::FrameTiming_t& record) {
        const CVRIPCSharedStateLock lock(m_sharedState);
        const uint32_t unPrevious = m_ring.unNewestIndex;
        m_ring.unNewestIndex = (unPrevious + 1) % m_ring.k_unCapacity;
        m_ring.At(unPrevious + 1) = record;
        return m_ring.At(unPrevious).unFrameIndex;
    }

    Link_t m_link;
    const CVRIPCSharedState& m_sharedState;
    decltype(FrameTimingRings_t::remote)& m_ring;
    z_stream m_stream{};
    std::jthread m_thread;
};

CRemotePerfStats::CRemotePerfStats(bool bReceive, const CVRIPCSharedState* pSharedState,
                                   FrameTimingRings_t& rings) {
    VR_ASSERT_FATAL(pSharedState != nullptr);
    if (bReceive)
        m_pReceiver = OpenEnd<CReceiver>(*pSharedState, rings);
    else
        m_pSender = OpenEnd<CSender>(*pSharedState, rings);
}

CRemotePerfStats::~CRemotePerfStats() = default;

void CRemotePerfStats::Compress() {
    if (m_pSender)
        m_pSender->SendNewRecords();
}
