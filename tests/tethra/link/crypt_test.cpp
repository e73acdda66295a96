// The packet protection engines, the key text and the factory's choice.

#include "tethra/driver_tethra/link/base64url.h"
#include "tethra/driver_tethra/link/trlcrypt.h"
#include "tethra/driver_tethra/link/trlcryptopenssl.h"
#include "tethra/driver_tethra/link/trlcryptsoft.h"

#include "cryptengines.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes_t = std::vector<std::byte>;

// Holds the engines, the key text reader, the Base64Url pair and the engine factory to answers
// worked out elsewhere, chiefly by OpenSSL's own CBC call. Tests on EveryEngine run over k_engines
// and change a buffer in place, so they keep or rebuild the plain bytes for comparison. The
// factory tests share the remembered engine kind, which their fixture clears on both sides of each
// test.
Bytes_t FromHex(std::string_view svHex) {
    Bytes_t bytes;
    // An odd last digit is dropped: "abc" gives the single byte 0xab, and empty text gives no
    // bytes.
    for (size_t unIndex = 0; unIndex + 1 < svHex.size(); unIndex += 2)
        bytes.push_back(
            static_cast<std::byte>(std::stoi(std::string(svHex.substr(unIndex, 2)), nullptr, 16)));
    return bytes;
}

// Gives the reference cipher text for the engines under test. The key and the IV must hold 16
// bytes each, and the plain text must be whole blocks: the final step is not called, so a partial
// last block would stay in the context and leave zeros at the end of the result.
Bytes_t OpenSslCbcEncrypt(const Bytes_t& key, const Bytes_t& iv, const Bytes_t& plain) {
    EVP_CIPHER_CTX* pContext = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(pContext, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    // OpenSSL pads by default and would hold output back for a final block; without padding the
    // output is as long as the input, as the engines' is.
    EVP_CIPHER_CTX_set_padding(pContext, 0);
    Bytes_t cipher(plain.size());
    int nOut = 0;
    EVP_EncryptUpdate(pContext, reinterpret_cast<unsigned char*>(cipher.data()), &nOut,
                      reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_free(pContext);
    return cipher;
}

// The span only views the vector, which must outlive it and hold at least unOffset + 16 bytes;
// nothing here checks that.
std::span<const std::byte, 16> First16(const Bytes_t& bytes, size_t unOffset = 0) {
    return std::span<const std::byte, 16>(bytes.data() + unOffset, 16);
}

class EveryEngine : public testing::TestWithParam<EngineCase_t> {};

TEST_P(EveryEngine, MatchesTheStandardVectorAndOpenSslAndRestartsTheChainEachCall) {
    const auto pEngine = GetParam().pMake();
    // The CBC example of NIST SP 800-38A, first two blocks.
    const Bytes_t key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes_t iv = FromHex("000102030405060708090a0b0c0d0e0f");
    Bytes_t buffer = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    ASSERT_EQ(pEngine->SetKey(First16(iv), First16(key)), 0);
    ASSERT_EQ(pEngine->Encrypt(buffer.data(), 32, 32), 32);
    EXPECT_EQ(buffer, FromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"));

    // A datagram's worth of varied bytes, twice: the same cipher text each time, as OpenSSL's.
    Bytes_t plain(1424);
    for (size_t unIndex = 0; unIndex < plain.size(); ++unIndex)
        plain[unIndex] = static_cast<std::byte>(unIndex * 7 + 3);
    Bytes_t first = plain, second = plain;
    // The last argument is larger than the length here, and the result must still be 1424, the
    // bytes processed.
    ASSERT_EQ(pEngine->Encrypt(first.data(), 1424, 1440), 1424);
    // Were the last cipher block of the first call carried over as the next chaining value, this
    // result would differ from the first one.
    ASSERT_EQ(pEngine->Encrypt(second.data(), 1424, 1440), 1424);
    EXPECT_EQ(first, OpenSslCbcEncrypt(key, iv, plain));
    EXPECT_EQ(first, second);
    ASSERT_EQ(pEngine->Decrypt(first.data(), 1424, 1440), 1424);
    EXPECT_EQ(first, plain);
}

// The link keys an engine that the factory measured under the test key: the session's key must
// replace it in both directions.
TEST_P(EveryEngine, ASecondKeyReplacesTheFirstInBothDirections) {
    const auto pEngine = GetParam().pMake();
    ASSERT_EQ(SetKeyFromText(*pEngine, k_svTRLTestKeyText), 0);
    Bytes_t buffer(64, std::byte{0x11});
    // Puts the first key to use before it is replaced, so that anything an engine keeps from it
    // would show up below.
    ASSERT_EQ(pEngine->Encrypt(buffer.data(), 64, 64), 64);
    const Bytes_t key = FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes_t iv = FromHex("f0e0d0c0b0a090807060504030201000");
    ASSERT_EQ(pEngine->SetKey(First16(iv), First16(key)), 0);
    const Bytes_t plain(64, std::byte{0x11});
    buffer = plain;
    ASSERT_EQ(pEngine->Encrypt(buffer.data(), 64, 64), 64);
    EXPECT_EQ(buffer, OpenSslCbcEncrypt(key, iv, plain));
    // Encrypting has its own check against OpenSSL above; this one catches a decryption side that
    // still works with the first key.
    ASSERT_EQ(pEngine->Decrypt(buffer.data(), 64, 64), 64);
    EXPECT_EQ(buffer, plain);
}

TEST_P(EveryEngine, PassesTheKnownAnswerTestWithTheTestKey) {
    const auto pEngine = GetParam().pMake();
    // Starts as false, so an engine passes only if the measurement itself sets the flag.
    bool bPassed = false;
    EXPECT_GT(MeasureEngineThroughput(*pEngine, &bPassed), 0.0f);
    EXPECT_TRUE(bPassed);
}

INSTANTIATE_TEST_SUITE_P(Link, EveryEngine, testing::ValuesIn(k_engines),
                         [](const auto& info) { return std::string(info.param.pchName); });

TEST(TestKey, ItsFirstCipherByteIsWhatOpenSslComputes) {
    std::array<std::byte, 64> decoded{};
    ASSERT_EQ(Base64UrlDecode(k_svTRLTestKeyText, decoded), 32);
    // The 32 decoded bytes are the IV first and the key second.
    const Bytes_t iv(decoded.begin(), decoded.begin() + 16);
    const Bytes_t key(decoded.begin() + 16, decoded.begin() + 32);
    // A block of zeros leaves the IV unchanged when the two are combined, so the first cipher
    // block is the IV encrypted under the key.
    const Bytes_t cipher = OpenSslCbcEncrypt(key, iv, Bytes_t(16));
    EXPECT_EQ(static_cast<uint8_t>(cipher[0]), k_unTRLTestKeyFirstCipherByte);
}

TEST(KeyText, IsCheckedForLengthAndDecodedBytesBeforeTheEngineIsKeyed) {
    struct Case_t {
        std::string sText;
        int32_t nExpected;
    };
    const std::string sGood(k_svTRLTestKeyText);
    // Text of 41 characters is refused by its length with -9. Longer text is decoded, and a result
    // under 32 bytes gives -100 less the byte count: 42 good characters carry 252 bits, which is
    // 31 whole bytes, hence -131.
    const Case_t cases[] = {
        {sGood.substr(0, 41), -9},
        {sGood.substr(0, 41) + "=", -130},                    // 41 characters decode to 30 bytes
        {sGood.substr(0, 40) + "+" + sGood.substr(41), -130}, // '+' ends the text
        {std::string(41, 'A') + "/AA", -130},
        {sGood.substr(0, 42), -131},
        {sGood, 0},
    };
    for (const Case_t& test : cases) {
        TRLCryptSoft engine("TethraRX");
        EXPECT_EQ(SetKeyFromText(engine, test.sText), test.nExpected) << test.sText;
        // A refused text must leave the engine unkeyed, whichever check refused it.
        EXPECT_EQ(engine.IsInitialised(), test.nExpected == 0) << test.sText;
    }
}

TEST(Base64Url, RoundTripsAndStopsAtPaddingOrAForeignCharacter) {
    for (size_t unSize : {0, 1, 2, 3, 31, 32}) {
        Bytes_t bytes(unSize);
        for (size_t unIndex = 0; unIndex < unSize; ++unIndex)
            bytes[unIndex] =
                static_cast<std::byte>(0xF8 + unIndex); // the '-' and '_' end of the alphabet
        std::array<char, 64> text{};
        const int nCharacters = Base64UrlEncode(bytes, text);
        // Each group of up to three bytes becomes four characters, padding included: 31 and 32
        // bytes both give 44, and 0 bytes give 0.
        EXPECT_EQ(nCharacters, static_cast<int>((unSize + 2) / 3 * 4));
        EXPECT_EQ(text[nCharacters], '\0');
        std::array<std::byte, 64> decoded{};
        // Only a pointer is passed, so the terminator checked above is what ends the text.
        ASSERT_EQ(Base64UrlDecode(text.data(), decoded), static_cast<int>(unSize));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), decoded.begin()));
    }
    std::array<std::byte, 8> decoded{};
    EXPECT_EQ(Base64UrlDecode("QUJD/QUJD", decoded), 3); // "ABC", then '/'
    // "QUI=" holds the two bytes "AB"; the group after the padding is not read.
    EXPECT_EQ(Base64UrlDecode("QUI=QUJD", decoded), 2);
    EXPECT_EQ(Base64UrlDecode("QUJDQUJD", decoded), -1); // 6 bytes and the terminator need 9
    std::array<char, 5> shortText{};
    EXPECT_EQ(Base64UrlEncode(Bytes_t(3), shortText), -1);
}

// The remembered kind outlives a single factory call, so it is cleared before each test for a
// known start and after it so that no later test inherits a choice.
class Factory : public testing::Test {
protected:
    void SetUp() override { ForgetRememberedCryptKind(); }
    void TearDown() override { ForgetRememberedCryptKind(); }
};

TEST_F(Factory, MeasuresOnceAndRemembersExceptForTheMultiBufferEngine) {
    {
        // Nothing is remembered yet, so this first call has to measure the engines and log a line
        // for each of the three.
        support::CLogCapture log;
        const auto pFirst = CreateCryptEngine("TethraRX");
        ASSERT_TRUE(pFirst);
        EXPECT_TRUE(log.Contains("Soft AES PERF") && log.Contains("Intel IPSEC AES PERF") &&
                    log.Contains("OpenSSL AES PERF"));
    }
    struct Case_t {
        ETRLCryptKind eRemembered;
        bool bMeasuresAgain;
    };
    for (const Case_t test : {Case_t{TRLCryptKind_Soft, false}, Case_t{TRLCryptKind_OpenSSL, false},
                              Case_t{TRLCryptKind_IntelIpsec, true}}) {
        // With a single candidate the choice is forced. An OpenSSL engine stands behind each kind,
        // so what gets remembered depends on the kind in the entry and not on the engine made.
        const TRLCryptCandidate_t only[] = {
            {test.eRemembered, "Chosen PERF %f\n", [](std::string_view svName) {
                 return std::unique_ptr<TRLCrypt>(new TRLCryptOpenSSL(svName));
             }}};
        auto pSeeded = SelectCryptEngine("TethraRX", only); // remembers test.eRemembered
        // Opened only after the seeding call, so the captured text comes from the second factory
        // call.
        support::CLogCapture log;
        const auto pNext = CreateCryptEngine("TethraTX");
        ASSERT_TRUE(pNext);
        EXPECT_EQ(log.Contains("AES PERF"), test.bMeasuresAgain) << test.eRemembered;
        EXPECT_EQ(pNext->Name(), "TethraTX");
    }
}

} // namespace
