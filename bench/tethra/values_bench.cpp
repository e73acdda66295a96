// One headset description (1160 bytes) from the headset's link end to the PC's over loopback,
// while each end's link drops a fifth of what it sends.

#include "support/figure.h"
#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/itrllinkowner.h"
#include "tethra/driver_tethra/link/trldatalinkudp.h"
#include "tethra/driver_tethra/link/trlkeytext.h"
#include "tethra/driver_tethra/link/valuerecord.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int k_nLossPercent = 20;

/// Hands value records to its transport on the link's receive thread, and drops a fifth of what
/// its link sends.
class CLossyOwner final : public ITRLLinkOwner {
public:
    CLossyOwner(bool bServer, CVariableTransport& values) : m_bServer(bServer), m_values(values) {}

    bool IsServerSide() const override { return m_bServer; }
    void OnMessage(const TRLRecord_t& record, TRLDataLink&) override {
        if (IsValueRecord(record))
            m_values.ProcessPayload(record.payload, record.header.usLength);
    }
    double GetSessionValue(std::string_view svName, double flDefault) const override {
        return svName == (m_bServer ? "sTXFailFuzz" : "cTXFailFuzz") ? k_nLossPercent : flDefault;
    }

private:
    const bool m_bServer;
    CVariableTransport& m_values;
};

struct End_t {
    CVariableTransport values;
    CLossyOwner owner;
    std::unique_ptr<TRLDataLinkUDP> pLink;

    explicit End_t(bool bServer) : owner(bServer, values) {}

    void Send() {
        pLink->Tick();
        pLink->SendRecord(*BuildValueRecord(values), true);
    }
};

void Require(bool bSucceeded, const char* pchWhat) {
    if (!bSucceeded)
        throw std::runtime_error(pchWhat);
}

} // namespace

BENCH_FIGURE(tethra_value_1160_ms, 1) {
    const auto key = TRLKeyText::Generate(TRLTransportMode_Aes0);
    Require(key.has_value(), "no random bytes for the key");
    End_t pc(true), headset(false);
    pc.pLink = std::make_unique<TRLDataLinkUDP>(pc.owner, true, "", "", TRLTransportMode_Aes0);
    Require(pc.pLink->InitCrypt(key->Buffer(), key->Length(), TRLTransportMode_Aes0) == 0 &&
                pc.pLink->Init() == 0,
            "the PC's link did not start");
    headset.pLink = std::make_unique<TRLDataLinkUDP>(headset.owner, false, "127.0.0.1", "",
                                                     TRLTransportMode_Aes0, pc.pLink->GetPort());
    Require(headset.pLink->InitCrypt(key->Buffer(), key->Length(), TRLTransportMode_Aes0) == 0 &&
                headset.pLink->Init() == 0,
            "the headset's link did not start");
    int nArrived = 0;
    pc.values.AddVariableListener(
        VTE_STATIC_PROPS_HMD, [&](ValueTransportID, bool bReceived) { nArrived += bReceived; },
        nullptr);

    std::vector<double> times;
    std::vector<std::byte> description(1160);
    for (int nRound = 0; nRound < 21; ++nRound) {
        description[0] = static_cast<std::byte>(nRound);
        Require(headset.values.SetVariable(VTE_STATIC_PROPS_HMD, description.data(),
                                           description.size()) == 0,
                "the description was refused");
        const auto start = std::chrono::steady_clock::now();
        const os::CDeadline deadline(std::chrono::seconds(10));
        while (nArrived <= nRound) {
            Require(!deadline.HasPassed(), "the description never arrived");
            if (!pc.pLink->HasPeer()) {
                const TRLRecordPtr pHello = TRLNewRecord(TRLRecordClass_Session, 1, 0, 0);
                headset.pLink->SendRecord(*pHello, true);
            }
            headset.Send();
            pc.Send();
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    headset.pLink->Shutdown();
    pc.pLink->Shutdown();
    return {bench::Percentile(times, 0.5), 1, "ms"};
}
