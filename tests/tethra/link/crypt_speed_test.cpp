// Every datagram passes through an engine: once keyed, protecting one allocates nothing.

#include "cryptengines.h"

#include "support/counting/allocations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Seals and opens one datagram over and over with each engine of k_engines and compares the
// thread's allocation count before and after. The engine is keyed first, then makes one uncounted
// round trip, then 16 counted ones. Each Decrypt undoes the Encrypt before it in place, so a
// single buffer serves for the whole run and must end equal to the plain copy.
class KeyedEngine : public testing::TestWithParam<EngineCase_t> {};

TEST_P(KeyedEngine, SealsAndOpensDatagramsWithoutAllocating) {
    const auto pEngine = GetParam().pMake();
    ASSERT_EQ(SetKeyFromText(*pEngine, k_svTRLTestKeyText), 0);
    // 1424 bytes are 89 blocks of 16, so the length stays the same when sealed.
    std::vector<std::byte> datagram(1424);
    for (size_t unIndex = 0; unIndex < datagram.size(); ++unIndex)
        datagram[unIndex] = static_cast<std::byte>(unIndex * 5 + 1);
    const std::vector<std::byte> plain = datagram;
    ASSERT_EQ(pEngine->Encrypt(datagram.data(), 1424, 1424), 1424); // a first call may warm up
    ASSERT_EQ(pEngine->Decrypt(datagram.data(), 1424, 1424), 1424);

    const size_t unBefore = support::GetThreadAllocations();
    for (int nDatagram = 0; nDatagram < 16; ++nDatagram) {
        ASSERT_EQ(pEngine->Encrypt(datagram.data(), 1424, 1424), 1424);
        ASSERT_EQ(pEngine->Decrypt(datagram.data(), 1424, 1424), 1424);
    }
    EXPECT_EQ(support::GetThreadAllocations() - unBefore, 0u);
    EXPECT_EQ(datagram, plain);
}

INSTANTIATE_TEST_SUITE_P(Link, KeyedEngine, testing::ValuesIn(k_engines),
                         [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
