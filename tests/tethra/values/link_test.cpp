// Values between two link ends over loopback, through the link's own loss hook and a
// reordering window on each receiving end.

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/valuerecord.h"

#include "tethra/link/linkends.h"
#include "wire.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

using namespace tethratest;
using namespace valuestest;

namespace {

/// Hands received value payloads to a transport on the link's receive thread, each held back
/// in a window of three and released in random order.
class CValueOwner final : public ITRLLinkOwner {
public:
    CValueOwner(bool bServer, CVariableTransport& transport, uint32_t unSeed)
        : m_bServer(bServer), m_transport(transport), m_random(unSeed) {}

    bool IsServerSide() const override { return m_bServer; }
    // Payloads are copied into the window because they are used in later calls, after the record
    // they came in is gone. From the third payload on, each arrival releases one, so two stay
    // behind until more traffic comes.
    void OnMessage(const TRLRecord_t& record, TRLDataLink&) override {
        if (!IsValueRecord(record))
            return;
        const auto payload = record.Payload();
        m_window.emplace_back(payload.begin(), payload.end());
        if (m_window.size() < k_unWindow)
            return;
        // The pick is 0, 1 or 2. The newest payload can go straight through while an older one
        // waits for several rounds.
        const size_t unPick = m_random() % m_window.size();
        m_transport.ProcessPayload(m_window[unPick].data(), m_window[unPick].size());
        // Erased only after ProcessPayload has read from it.
        m_window.erase(m_window.begin() + static_cast<std::ptrdiff_t>(unPick));
    }
    // Each side answers 20 for its own loss setting only, the server for the name with s and the
    // other end for the one with c, so both directions lose packets. Other names get the caller's
    // default.
    double GetSessionValue(std::string_view svName, double flDefault) const override {
        return svName == (m_bServer ? "sTXFailFuzz" : "cTXFailFuzz") ? 20 : flDefault;
    }
    void SetSessionValue(std::string_view, double) override {}

private:
    static constexpr size_t k_unWindow = 3;

    const bool m_bServer;
    CVariableTransport& m_transport;
    // Fixed seeds make the picks repeatable for a given order of arrival; the order itself still
    // depends on the network and the threads.
    std::minstd_rand m_random;
    // Receive thread only.
    std::deque<std::vector<std::byte>> m_window;
};

// The order of the members matters: owner takes a reference to values, and the link takes one to
// owner. Destruction runs backwards, so the link goes before the owner it calls, and the owner
// before the transport it feeds.
struct ValueEnd_t {
    CVariableTransport values;
    CValueOwner owner;
    std::unique_ptr<TRLDataLinkUDP> pLink;
    ListenerCounts_t heard;

    // pLink stays null here. The test has to create it before the first Send.
    ValueEnd_t(bool bServer, uint32_t unSeed) : owner(bServer, values, unSeed) {}

    /// One outgoing value record, flushed, as the session sends when nothing else left.
    void Send() {
        pLink->Tick();
        pLink->SendRecord(*BuildValueRecord(values), true);
    }
};

} // namespace

TEST(ValuesOverLink, EveryValueCompletesOnceThroughLossAndReordering) {
    // Both ends are given this same key.
    const auto key = TRLKeyText::Generate(TRLTransportMode_Aes0);
    ASSERT_TRUE(key);
    ValueEnd_t pc(true, 7), headset(false, 11);
    pc.pLink = std::make_unique<TRLDataLinkUDP>(pc.owner, true, "", "", TRLTransportMode_Aes0,
                                                TRLDataLinkUDP::k_usDefaultPort);
    ASSERT_EQ(pc.pLink->InitCrypt(key->Buffer(), key->Length(), TRLTransportMode_Aes0), 0);
    ASSERT_EQ(pc.pLink->Init(), 0);
    // The PC end is initialised first, because the headset is pointed at the port that the PC's
    // link reports.
    headset.pLink = std::make_unique<TRLDataLinkUDP>(headset.owner, false, "127.0.0.1", "",
                                                     TRLTransportMode_Aes0, pc.pLink->GetPort());
    ASSERT_EQ(headset.pLink->InitCrypt(key->Buffer(), key->Length(), TRLTransportMode_Aes0), 0);
    ASSERT_EQ(headset.pLink->Init(), 0);

    struct Value_t {
        ValueTransportID unId;
        size_t unLength;
        bool bFromHeadset;
    };
    // The lengths cover one chunk and many in both directions: 4 bytes fit in one, 300 take 3,
    // 1160 take 10 (nine full ones and 8 bytes) and 2000 take 16 (fifteen full ones and 80 bytes).
    const Value_t values[] = {
        {VTE_STATIC_PROPS_LEFT, 1160, true},
        {29, 300, true},
        {12, 4, true},
        {30, 300, false},
        {25, 4, false},
        {50, 2000, false},
    };
    for (const Value_t& value : values) {
        ValueEnd_t& from = value.bFromHeadset ? headset : pc;
        ValueEnd_t& to = value.bFromHeadset ? pc : headset;
        // Both ends listen before the value is set, so neither the arrival nor the acknowledgement
        // can be missed.
        to.heard.Listen(to.values, value.unId);
        from.heard.Listen(from.values, value.unId);
        const auto bytes = Pattern(value.unLength, static_cast<uint8_t>(value.unId));
        ASSERT_EQ(from.values.SetVariableEx(value.unId, bytes.data(), bytes.size(), false), 0);
    }
    // Arrival alone is not enough. The acknowledgement can be lost as well, and until it is back
    // the sender keeps repeating chunks, which would upset the final checks.
    const auto Complete = [&] {
        for (const Value_t& value : values) {
            ValueEnd_t& from = value.bFromHeadset ? headset : pc;
            ValueEnd_t& to = value.bFromHeadset ? pc : headset;
            if (to.heard.received[value.unId] == 0 || from.heard.acknowledged[value.unId] == 0)
                return false;
        }
        return true;
    };
    // The headset greets until the PC has taken it as its peer; greetings can be lost too.
    ASSERT_TRUE(support::WaitFor([&] {
        if (!pc.pLink->HasPeer())
            headset.pLink->SendRecord(*Message(k_unHelloType, 0), true);
        // Sending on every poll repeats what was lost and also pushes held payloads out of the
        // other end's window.
        headset.Send();
        pc.Send();
        return Complete();
    }));

    for (const Value_t& value : values) {
        SCOPED_TRACE(value.unId);
        ValueEnd_t& from = value.bFromHeadset ? headset : pc;
        ValueEnd_t& to = value.bFromHeadset ? pc : headset;
        EXPECT_EQ(Received(to.values, value.unId),
                  Pattern(value.unLength, static_cast<uint8_t>(value.unId)));
        // Exactly one, although repeats are expected on the way: a chunk seen again must not
        // announce the value again.
        EXPECT_EQ(to.heard.received[value.unId], 1);
        EXPECT_EQ(from.heard.acknowledged[value.unId], 1);
        const auto bytes = Pattern(value.unLength, static_cast<uint8_t>(value.unId));
        EXPECT_EQ(from.values.SetVariableEx(value.unId, bytes.data(), bytes.size(), false),
                  CVariableTransport::k_nUnchanged);
    }
    // Everything was acknowledged and the unchanged values were refused: no chunk is left.
    EXPECT_TRUE(Build(pc.values).chunks.empty());
    EXPECT_TRUE(Build(headset.values).chunks.empty());
    // Both links are shut down while the owners and transports they deliver to still exist.
    headset.pLink->Shutdown();
    pc.pLink->Shutdown();
}
