/*
 * Signs and verifies executable images, both a small PE image built in memory and a program from
 * the build. The fixture makes a fresh RSA key, SignedPe signs an image with it, and Verify checks
 * an image against that key's hexadecimal text. Tests then change single bytes, keys or key texts
 * and compare the exact result code. The last test uses the built-in keys and works on files.
 */
#include "vrcommon/kestrumpesignature/kestrumpesignature.h"

#include "support/privatesystem.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace support;

namespace {

using Image_t = std::vector<uint8_t>;
using Key_t = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A 64-bit PE image of our own: headers, the block in the DOS stub, and some content.
constexpr size_t k_unPeOffset = 0x100;
// The optional header follows the 4-byte PE signature and the 20-byte file header. The checksum
// lies 64 bytes into it, and in the 64-bit layout the certificate table's entry, the fifth of 8
// bytes after the first 112, lies at 112 + 4 * 8 = 144.
constexpr size_t k_unOptional = k_unPeOffset + 24;
constexpr size_t k_unCheckSum = k_unOptional + 64;
constexpr size_t k_unCertificateEntry = k_unOptional + 144;
constexpr size_t k_unContent = 0x300;

// Fills in just the fields that identify a PE image, with 0x20B as the magic of the 64-bit format.
// The remaining header bytes stay zero, and the area from 0x300 up gets a byte pattern.
Image_t MakePeImage(uint16_t unMagic = 0x20B) {
    Image_t image(0x400);
    image[0] = 'M';
    image[1] = 'Z';
    const uint32_t unPeOffset = k_unPeOffset;
    // Offset 60 of the DOS header holds the position of the PE signature.
    std::memcpy(&image[60], &unPeOffset, 4);
    std::memcpy(&image[k_unPeOffset], "PE\0\0", 4);
    std::memcpy(&image[k_unOptional], &unMagic, 2);
    for (size_t unByte = k_unContent; unByte < image.size(); ++unByte)
        image[unByte] = uint8_t(unByte * 7);
    return image;
}

std::string PublicKeyHex(EVP_PKEY* pKey, const char* pchSeparator = "") {
    // Given a null pointer, i2d_PUBKEY allocates the buffer itself, so it has to be released with
    // OPENSSL_free.
    unsigned char* pDer = nullptr;
    const int nLength = i2d_PUBKEY(pKey, &pDer);
    std::string sHex;
    for (int nByte = 0; nByte < nLength; ++nByte) {
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02X", pDer[nByte]);
        sHex += digits;
        sHex += pchSeparator;
    }
    OPENSSL_free(pDer);
    return sHex;
}

class Signature : public PrivateSystem {
protected:
    // Takes its image by value because the check needs a modifiable one; the caller's image can
    // stay const.
    int Verify(Image_t image) const {
        const char* keys[] = {"", m_sKey.c_str()};
        return VerifyImageSignatureWithKeys(image, keys, 2);
    }

    Image_t SignedPe() const {
        Image_t image = MakePeImage();
        EXPECT_TRUE(SignImage(image, m_key.get()));
        return image;
    }

    // Must be declared before m_sKey, whose initialiser reads it.
    Key_t m_key{EVP_RSA_gen(1024), EVP_PKEY_free};
    std::string m_sKey = PublicKeyHex(m_key.get());
};

TEST_F(Signature, APeImageVerifiesUntilAByteOfItsSignedContentChanges) {
    const Image_t signedImage = SignedPe();
    ASSERT_EQ(Verify(signedImage), SignatureResult_Verified);

    struct Case_t {
        const char* pchName;
        std::function<void(Image_t&)> change;
        int nResult;
    };
    // The first three cases touch what the signature leaves out; the rest must fail, each with its
    // own code. The signature block starts at 64, behind the DOS header: byte 65 is in its mark,
    // 68 in its version and 74 in its signed length. In "PE offset below 64", clearing byte 61
    // turns 0x100, stored as 00 01, into 0.
    const Case_t cases[] = {
        {"checksum", [](Image_t& i) { i[k_unCheckSum] ^= 0xFF; }, SignatureResult_Verified},
        {"certificate entry", [](Image_t& i) { i[k_unCertificateEntry + 5] = 9; },
         SignatureResult_Verified},
        {"bytes after the signed length", [](Image_t& i) { i.resize(i.size() + 600, 1); },
         SignatureResult_Verified},
        {"content", [](Image_t& i) { i[k_unContent + 1] ^= 1; }, SignatureResult_NoKeyVerified},
        {"stub", [](Image_t& i) { i[k_unPeOffset - 1] ^= 1; }, SignatureResult_NoKeyVerified},
        {"signature", [](Image_t& i) { i[64 + 16 + 3] ^= 1; }, SignatureResult_NoKeyVerified},
        {"mark", [](Image_t& i) { i[65] = 'X'; }, SignatureResult_WrongMark},
        {"version", [](Image_t& i) { i[68] = 2; }, SignatureResult_WrongVersion},
        {"signed length", [](Image_t& i) { i[74] = 1; }, SignatureResult_BadLength},
        {"magic", [](Image_t& i) { i[k_unOptional] = 0x0C; }, SignatureResult_BadLength},
        {"no MZ", [](Image_t& i) { i[1] = 'X'; }, SignatureResult_NotAnImage},
        {"no PE", [](Image_t& i) { i[k_unPeOffset] = 'X'; }, SignatureResult_NotAnImage},
        {"PE offset below 64", [](Image_t& i) { i[61] = 0; }, SignatureResult_NotAnImage},
        {"511 bytes", [](Image_t& i) { i.resize(511); }, SignatureResult_NotAnImage},
    };
    for (const Case_t& testCase : cases) {
        // Each case starts from a fresh copy, so changes don't add up.
        Image_t image = signedImage;
        testCase.change(image);
        EXPECT_EQ(Verify(image), testCase.nResult) << testCase.pchName;
    }
}

TEST_F(Signature, OnlyTheKeyThatSignedVerifiesAndItsTextMayBeSpaced) {
    const Image_t image = SignedPe();
    const Key_t other(EVP_RSA_gen(1024), EVP_PKEY_free);
    const std::string sOther = PublicKeyHex(other.get());
    // The separator follows each byte, giving text such as "30: 81: ".
    const std::string sSpaced = PublicKeyHex(m_key.get(), ": ");
    // Keys that are null or hold no hexadecimal digits are passed over, as is a valid key that
    // didn't sign. One matching key is enough, wherever it stands, and an empty list verifies
    // nothing.
    const struct {
        std::vector<const char*> keys;
        int nResult;
    } cases[] = {
        {{nullptr, sOther.c_str()}, SignatureResult_NoKeyVerified},
        {{"zz", sSpaced.c_str()}, SignatureResult_Verified},
        {{sOther.c_str(), m_sKey.c_str()}, SignatureResult_Verified},
        {{}, SignatureResult_NoKeyVerified},
    };
    for (const auto& testCase : cases) {
        Image_t copy = image;
        EXPECT_EQ(VerifyImageSignatureWithKeys(copy, testCase.keys.data(), testCase.keys.size()),
                  testCase.nResult);
        EXPECT_EQ(copy, image) << "the check puts back what it zeroed";
    }
}

TEST_F(Signature, HexKeysSkipOtherCharactersAndRefuseTooMuch) {
    // Digits pair up across skipped characters: "30 8:1 A-f" reads as 30 81 AF. A leftover digit
    // is dropped, so "0a0" gives one byte. With room for 2 bytes, "010203" fails but leaves the
    // first two written.
    const struct {
        const char* pchText;
        uint32_t unCapacity;
        bool bDecoded;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"30 8:1 A-f", 8, true, {0x30, 0x81, 0xAF}},
        {"0a0", 8, true, {0x0A}},
        {"0102", 2, true, {0x01, 0x02}},
        {"010203", 2, false, {0x01, 0x02}},
        {"", 2, true, {}},
    };
    for (const auto& testCase : cases) {
        std::vector<uint8_t> buffer(testCase.unCapacity);
        // Holds the capacity on the way in and the number of decoded bytes on the way out.
        uint32_t unLength = testCase.unCapacity;
        EXPECT_EQ(DecodeHexKey(testCase.pchText, buffer.data(), &unLength), testCase.bDecoded)
            << testCase.pchText;
        buffer.resize(unLength);
        EXPECT_EQ(buffer, testCase.bytes) << testCase.pchText;
    }
}

TEST_F(Signature, TheBuildSignsTheServiceWithTheBuiltInKey) {
    // Works on a copy because a byte of the file is overwritten below.
    const std::string sCopy = TempPath("sysagent");
    std::filesystem::copy_file(RuntimePath("bin/linux64/sysagent"), sCopy);
    EXPECT_EQ(VerifyFileSignature(sCopy), SignatureResult_Verified);

    std::fstream file(sCopy, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(4000);
    file.put('\x5A');
    // Closing writes out the buffered byte before the file is read again.
    file.close();
    EXPECT_EQ(VerifyFileSignature(sCopy), SignatureResult_NoKeyVerified);

    // A program without the carrier section.
    EXPECT_EQ(VerifyFileSignature(BuildPath("tools/signimage")), SignatureResult_WrongMark);
    EXPECT_EQ(VerifyFileSignature(TempPath("missing")), SignatureResult_Unreadable);
    // This signature is sound, but its key was made for the test and isn't among the built-in
    // ones.
    Image_t image = SignedPe();
    EXPECT_EQ(VerifyImageSignature(image), SignatureResult_NoKeyVerified);
}

} // namespace
