#pragma once

// Two ends of a data link over loopback in one process: the PC's, bound, and the headset's,
// connected to it, each with an owner that keeps what arrived.

#include "tethra/driver_tethra/link/itrllinkowner.h"
#include "tethra/driver_tethra/link/trldatalinkudp.h"
#include "tethra/driver_tethra/link/trlkeytext.h"

#include "support/waitfor.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tethratest {

struct Received_t {
    uint8_t unClass;
    uint8_t unType;
    std::vector<std::byte> payload;
};

class CTestOwner final : public ITRLLinkOwner {
public:
    explicit CTestOwner(bool bServer) : m_bServer(bServer) {}

    bool IsServerSide() const override { return m_bServer; }
    void OnReliableMessage(const TRLRecord_t& record, TRLDataLink&) override {
        Keep(m_reliable, record);
    }
    void OnMessage(const TRLRecord_t& record, TRLDataLink&) override { Keep(m_messages, record); }
    void OnNotice(uint32_t unCode, TRLDataLink&) override {
        const std::scoped_lock lock(m_mutex);
        m_notices.push_back(unCode);
    }
    double GetSessionValue(std::string_view svName, double flDefault) const override {
        const std::scoped_lock lock(m_mutex);
        const auto found = m_values.find(std::string(svName));
        return found == m_values.end() ? flDefault : found->second;
    }
    void SetSessionValue(std::string_view svName, double flValue) override {
        const std::scoped_lock lock(m_mutex);
        m_values[std::string(svName)] = flValue;
    }

    std::vector<Received_t> Messages() const { return Copy(m_messages); }
    std::vector<Received_t> Reliable() const { return Copy(m_reliable); }
    std::vector<uint32_t> Notices() const {
        const std::scoped_lock lock(m_mutex);
        return m_notices;
    }

private:
    void Keep(std::vector<Received_t>& into, const TRLRecord_t& record) {
        const std::scoped_lock lock(m_mutex);
        const auto payload = record.Payload();
        into.push_back(
            {record.header.unClass, record.header.unType, {payload.begin(), payload.end()}});
    }
    std::vector<Received_t> Copy(const std::vector<Received_t>& from) const {
        const std::scoped_lock lock(m_mutex);
        return from;
    }

    const bool m_bServer;
    mutable std::mutex m_mutex;
    std::vector<Received_t> m_messages;
    std::vector<Received_t> m_reliable;
    std::vector<uint32_t> m_notices;
    std::map<std::string, double> m_values;
};

/// One end with its owner; the key text is the session's, or another one for a stranger.
struct LinkEnd_t {
    CTestOwner owner;
    std::unique_ptr<TRLDataLinkUDP> pLink;

    LinkEnd_t(bool bServer) : owner(bServer) {}
};

inline std::unique_ptr<LinkEnd_t> StartPc(const TRLKeyText& key, ETRLTransportMode eMode,
                                          uint16_t usPort = TRLDataLinkUDP::k_usDefaultPort) {
    auto pEnd = std::make_unique<LinkEnd_t>(true);
    pEnd->pLink = std::make_unique<TRLDataLinkUDP>(pEnd->owner, true, "", "", eMode, usPort);
    if (pEnd->pLink->InitCrypt(key.Buffer(), key.Length(), eMode) != 0 || pEnd->pLink->Init() != 0)
        return nullptr;
    return pEnd;
}

inline std::unique_ptr<LinkEnd_t> StartHeadset(const TRLKeyText& key, ETRLTransportMode eMode,
                                               uint16_t usPcPort, const char* pchBindAddress = "") {
    auto pEnd = std::make_unique<LinkEnd_t>(false);
    pEnd->pLink = std::make_unique<TRLDataLinkUDP>(pEnd->owner, false, "127.0.0.1", pchBindAddress,
                                                   eMode, usPcPort);
    if (pEnd->pLink->InitCrypt(key.Buffer(), key.Length(), eMode) != 0 || pEnd->pLink->Init() != 0)
        return nullptr;
    return pEnd;
}

/// A session message of type unType whose payload is the one byte unMark.
inline TRLRecordPtr Message(uint8_t unType, uint8_t unMark,
                            uint8_t unClass = TRLRecordClass_Session) {
    TRLRecordPtr pRecord = TRLNewRecord(unClass, unType, 0, 1);
    pRecord->payload[0] = static_cast<std::byte>(unMark);
    return pRecord;
}

/// The headset's greeting, which makes it the PC's peer.
constexpr uint8_t k_unHelloType = 1;

/// Ticks the ends while waiting, as the session's worker does. Acknowledgements and repeats
/// wait in the transmit buffer for a flushed record, which the session sends when nothing else
/// left; here an empty filler record follows each tick.
template <typename Condition>
bool TickUntil(std::initializer_list<TRLDataLink*> links, Condition&& condition) {
    TRLRecord_t filler;
    filler.header = {TRLRecordClass_Filler, 0, 0, 0, 0};
    return support::WaitFor([&] {
        for (TRLDataLink* pLink : links) {
            pLink->Tick();
            pLink->SendRecord(filler, true);
        }
        return condition();
    });
}

} // namespace tethratest
