// The headset and a link-library PC end through the lossy relay: values complete through loss
// and reordering in both directions, and the relay drops the records that it is told to.

#include "pcend.h"

#include "support/privatesystem.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <array>

using namespace headsettest;

namespace {

class ThroughProxy : public support::PrivateSystem {};

TEST_F(ThroughProxy, EveryValueCompletesOnceThroughLossAndReorderingBothWays) {
    CPcEnd pc(TRLTransportMode_Mid0);
    ASSERT_TRUE(pc.Start());
    CProxyProgram proxy(pc.Link().GetPort(), "mid0");
    ASSERT_NE(proxy.Port(), 0);
    for (const char* pchDirection : {"up", "down"}) {
        ASSERT_EQ(proxy.Run(std::string("set ") + pchDirection + " loss 20"), "ok");
        ASSERT_EQ(proxy.Run(std::string("set ") + pchDirection + " reorder 4"), "ok");
        ASSERT_EQ(proxy.Run(std::string("set ") + pchDirection + " duplicate 5"), "ok");
    }
    constexpr ValueTransportID k_unFirst = 30;
    constexpr int k_nValues = 8;
    std::array<std::atomic<int>, k_nValues> heard{};
    for (int nValue = 0; nValue < k_nValues; ++nValue)
        pc.Values().AddVariableListener(
            k_unFirst + nValue,
            [&heard](ValueTransportID unId, bool bReceived) {
                if (bReceived)
                    ++heard[unId - k_unFirst];
            },
            this);

    CHeadsetProgram headset(
        {"--connection", pc.ConnectionText(), "--port", std::to_string(proxy.Port())});
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("rate 200"), "ok");
    for (int nValue = 0; nValue < k_nValues; ++nValue)
        ASSERT_EQ(headset.Run("setbytes " + std::to_string(k_unFirst + nValue) + " 300"), "ok");
    ASSERT_TRUE(support::WaitFor([&] {
        for (const auto& nHeard : heard)
            if (nHeard == 0)
                return false;
        return true;
    }));
    for (int nValue = 0; nValue < k_nValues; ++nValue) {
        const auto value = pc.Value(k_unFirst + nValue);
        ASSERT_TRUE(value);
        ASSERT_EQ(value->size(), 300u);
        for (size_t unByte = 0; unByte < value->size(); ++unByte)
            ASSERT_EQ((*value)[unByte], static_cast<std::byte>(unByte * 7 + k_unFirst + nValue));
    }
    // The same value again is not sent again.
    EXPECT_EQ(headset.Run("setbytes 30 300"), "ok unchanged");

    // And the other way.
    for (int nValue = 0; nValue < k_nValues; ++nValue)
        ASSERT_EQ(headset.Run("listen " + std::to_string(k_unFirst + nValue)), "ok");
    const std::string sText(300, 'p');
    for (int nValue = 0; nValue < k_nValues; ++nValue)
        pc.Values().SetVariableEx(k_unFirst + nValue, sText.data(), sText.size(), false);
    ASSERT_TRUE(support::WaitFor([&] {
        for (int nValue = 0; nValue < k_nValues; ++nValue)
            if (headset.Run("heard " + std::to_string(k_unFirst + nValue)) != "ok 1")
                return false;
        return true;
    }));
    for (const auto& nHeard : heard)
        EXPECT_EQ(nHeard, 1); // each listener once per value
    // The relay draws its losses and reorderings at random, so the values above may have come
    // through without one in a direction: more values go both ways until each has had both.
    int nRound = 0;
    Json::Value counters;
    const auto bothImpaired = [&] {
        counters = proxy.Counters();
        for (const char* pchDirection : {"up", "down"}) {
            if (counters[pchDirection]["lost"].asInt() == 0 ||
                counters[pchDirection]["reordered"].asInt() == 0)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(support::WaitFor([&] {
        if (bothImpaired())
            return true;
        const std::string sMore(300, static_cast<char>('a' + nRound++ % 26));
        pc.Values().SetVariableEx(k_unFirst + k_nValues, sMore.data(), sMore.size(), false);
        return false;
    })) << Json_ToCompactString(counters);
}

TEST_F(ThroughProxy, RecordsNamedByClassAndTypeAreDroppedAndCounted) {
    CPcEnd pc(TRLTransportMode_Open);
    ASSERT_TRUE(pc.Start());
    CProxyProgram proxy(pc.Link().GetPort(), "open");
    ASSERT_EQ(proxy.Run("drop up 3 1 count 3"), "ok");
    CHeadsetProgram headset(
        {"--connection", pc.ConnectionText(), "--port", std::to_string(proxy.Port())});
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("field frameid 500"), "ok");
    for (int nRecord = 0; nRecord < 10; ++nRecord)
        ASSERT_EQ(headset.Run("track"), "ok");
    ASSERT_TRUE(support::WaitFor([&] { return pc.Tracking().size() == 7; }));
    const uint32_t unFirst = pc.Tracking().front().unFrameId;
    EXPECT_EQ(unFirst, 503u); // the first three went
    EXPECT_EQ(proxy.Counters()["up"]["dropped"].asInt(), 3);
}

} // namespace
