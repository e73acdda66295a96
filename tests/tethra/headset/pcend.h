#pragma once

// The PC's end of a session built from the link and value libraries alone, for the headset
// program to connect to: a bound link, the value transport, and what the headset sent.

#include "tethraheadset/headsetrecords.h"

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/trldatalinkudp.h"
#include "tethra/driver_tethra/link/trlkeytext.h"
#include "tethra/driver_tethra/link/valuerecord.h"

#include "support/tethra/tethraprocesses.h"
#include "support/waitfor.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace headsettest {

using namespace tethraheadset;
using support::CHeadsetProgram;
using support::CProxyProgram;
using namespace std::chrono_literals;

class CPcEnd final : public ITRLLinkOwner {
public:
    explicit CPcEnd(ETRLTransportMode eMode) : m_key(*TRLKeyText::Generate(eMode)), m_eMode(eMode) {
        m_pLink = std::make_unique<TRLDataLinkUDP>(*this, true, "", "", eMode);
    }
    ~CPcEnd() override { Stop(); }

    bool Start() {
        if (m_pLink->InitCrypt(m_key.Buffer(), m_key.Length(), m_eMode) != 0 ||
            m_pLink->Init() != 0)
            return false;
        // The session's worker: link ticks, and values going out when there are any.
        m_worker = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                os::SleepFor(1ms);
                m_pLink->Tick();
                const TRLRecordPtr pRecord = BuildValueRecord(m_values);
                TRLRecord_t filler;
                filler.header = {TRLRecordClass_Filler, 0, 0, 0, 0};
                m_pLink->SendRecord(pRecord->header.usLength > 0 ? *pRecord : filler, true);
            }
        });
        return true;
    }
    void Stop() {
        if (m_worker.joinable()) {
            m_worker.request_stop();
            m_worker.join();
        }
        m_pLink->Shutdown();
    }

    /// The text that the PC publishes for the headset.
    std::string ConnectionText() const {
        return "~10400~" + std::to_string(m_pLink->GetPort()) + "~0,0,1~~~~" +
               std::string(m_key.KeyPart());
    }

    TRLDataLinkUDP& Link() { return *m_pLink; }
    CVariableTransport& Values() { return m_values; }

    std::vector<TRLTrackingRecord_t> Tracking() const {
        const std::scoped_lock lock(m_mutex);
        return m_tracking;
    }
    std::map<int, int> SessionRecords() const {
        const std::scoped_lock lock(m_mutex);
        return m_sessionRecords;
    }
    std::vector<std::vector<std::byte>> Records(uint8_t unType) const {
        const std::scoped_lock lock(m_mutex);
        const auto found = m_payloads.find(unType);
        return found == m_payloads.end() ? std::vector<std::vector<std::byte>>{} : found->second;
    }
    /// The value received whole, or none.
    std::optional<std::vector<std::byte>> Value(ValueTransportID unId) {
        std::vector<std::byte> bytes(64 * 1024);
        const int32_t nLength = m_values.GetVariable(unId, bytes.data(), bytes.size());
        if (nLength < 0)
            return std::nullopt;
        bytes.resize(static_cast<size_t>(nLength));
        return bytes;
    }

    bool IsServerSide() const override { return true; }
    TRLDataLink* GetFirstDataLink() override { return m_pLink.get(); }
    void OnFrameAck(const TRLRecord_t& record) override {
        const std::scoped_lock lock(m_mutex);
        m_acknowledged.push_back(record.header.usSequence);
    }
    std::vector<uint16_t> Acknowledged() const {
        const std::scoped_lock lock(m_mutex);
        return m_acknowledged;
    }
    double GetSessionValue(std::string_view svName, double flDefault) const override {
        const std::scoped_lock lock(m_mutex);
        const auto found = m_statistics.find(std::string(svName));
        return found == m_statistics.end() ? flDefault : found->second;
    }
    void SetSessionValue(std::string_view svName, double flValue) override {
        const std::scoped_lock lock(m_mutex);
        m_statistics[std::string(svName)] = flValue;
    }
    void OnMessage(const TRLRecord_t& record, TRLDataLink&) override {
        const auto payload = record.Payload();
        if (IsValueRecord(record))
            m_values.ProcessPayload(payload.data(), payload.size());
        const auto tracking = record.header.unType == HeadsetRecord_Tracking
                                  ? TRLReadTrackingRecord(record.Wire())
                                  : std::nullopt;
        constexpr size_t k_unFixed = TRLTrackingRecord_t::k_usMinLength;
        if (tracking && payload.size() > k_unFixed)
            m_values.ProcessPayload(payload.data() + k_unFixed, payload.size() - k_unFixed);
        const std::scoped_lock lock(m_mutex);
        ++m_sessionRecords[record.header.unType];
        if (tracking)
            m_tracking.push_back(*tracking);
        m_payloads[record.header.unType].emplace_back(payload.begin(), payload.end());
    }

private:
    TRLKeyText m_key;
    ETRLTransportMode m_eMode;
    std::unique_ptr<TRLDataLinkUDP> m_pLink;
    CVariableTransport m_values;
    std::jthread m_worker;

    mutable std::mutex m_mutex;
    std::vector<TRLTrackingRecord_t> m_tracking;
    std::map<int, int> m_sessionRecords;
    std::map<int, std::vector<std::vector<std::byte>>> m_payloads;
    std::vector<uint16_t> m_acknowledged;
    std::map<std::string, double> m_statistics;
};

} // namespace headsettest
