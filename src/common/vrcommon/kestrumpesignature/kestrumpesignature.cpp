#include "vrcommon/kestrumpesignature/kestrumpesignature.h"

#include "signingkey.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

static_assert(sizeof(k_szSigningPublicKey) - 1 == 2 * 162,
              "a 1024-bit key's DER SubjectPublicKeyInfo has 162 bytes");
constexpr const char* k_signingKeys[] = {nullptr, k_szSigningPublicKey};

constexpr size_t k_unShortestImage = 512;
constexpr size_t k_unLargestImage = 0x0FFFFFFF;
constexpr size_t k_unReadChunk = 0x100000;
constexpr uint32_t k_unKeyBufferSize = 600;
constexpr char k_mark[4] = {'K', 'S', 'Q', '\0'};

// Offsets of the PE fields that take part.
constexpr size_t k_unPeOffsetField = 60;
constexpr size_t k_unPeBlockOffset = 64;
constexpr size_t k_unPeHeadersAfterSignature = 248;
constexpr size_t k_unOptionalHeaderOffset = 24;
constexpr size_t k_unCheckSumOffset = 64;
constexpr uint16_t k_unMagic32 = 0x10B;
constexpr uint16_t k_unMagic64 = 0x20B;
constexpr size_t k_unCertificateEntry32 = 128;
constexpr size_t k_unCertificateEntry64 = 144;

struct Range_t {
    size_t unOffset;
    size_t unSize;
};

/// Where the block lies, and which further ranges count as zeros.
struct BlockPlace_t {
    size_t unOffset = 0;
    std::vector<Range_t> zeroed;
};

template <typename T>
T ReadAt(std::span<const uint8_t> image, size_t unOffset) {
    T value;
    std::memcpy(&value, image.data() + unOffset, sizeof(T));
    return value;
}

/// The place of a PE image's block, or the result that refuses it.
std::variant<BlockPlace_t, int> LocatePeBlock(std::span<const uint8_t> image) {
    const auto unPeOffset = ReadAt<uint32_t>(image, k_unPeOffsetField);
    if (unPeOffset < 64 || unPeOffset >= image.size() - k_unPeHeadersAfterSignature ||
        std::memcmp(image.data() + unPeOffset, "PE\0\0", 4) != 0)
        return SignatureResult_NotAnImage;
    const size_t unOptional = unPeOffset + k_unOptionalHeaderOffset;
    const auto unMagic = ReadAt<uint16_t>(image, unOptional);
    if (unMagic != k_unMagic32 && unMagic != k_unMagic64)
        return SignatureResult_BadLength;
    const size_t unCertificate =
        unOptional + (unMagic == k_unMagic32 ? k_unCertificateEntry32 : k_unCertificateEntry64);
    if (unCertificate + 8 > image.size())
        return SignatureResult_NotAnImage;
    return BlockPlace_t{k_unPeBlockOffset,
                        {{unOptional + k_unCheckSumOffset, 4}, {unCertificate, 8}}};
}

/// The carrier section of a 64-bit little-endian ELF file.
std::variant<BlockPlace_t, int> LocateElfBlock(std::span<const uint8_t> image) {
    if (image[EI_CLASS] != ELFCLASS64 || image[EI_DATA] != ELFDATA2LSB)
        return SignatureResult_NotAnImage;
    const auto header = ReadAt<Elf64_Ehdr>(image, 0);
    const uint64_t ulTableEnd = header.e_shoff + uint64_t(header.e_shnum) * sizeof(Elf64_Shdr);
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff == 0 ||
        ulTableEnd > image.size() || header.e_shstrndx >= header.e_shnum)
        return SignatureResult_NotAnImage;
    const auto SectionAt = [&](size_t unIndex) {
        return ReadAt<Elf64_Shdr>(image, header.e_shoff + unIndex * sizeof(Elf64_Shdr));
    };
    const Elf64_Shdr names = SectionAt(header.e_shstrndx);
    if (names.sh_offset > image.size() || names.sh_size > image.size() - names.sh_offset)
        return SignatureResult_NotAnImage;
    const std::string_view svNames(reinterpret_cast<const char*>(image.data() + names.sh_offset),
                                   names.sh_size);
    for (size_t unIndex = 0; unIndex < header.e_shnum; ++unIndex) {
        const Elf64_Shdr section = SectionAt(unIndex);
        if (section.sh_name >= svNames.size() ||
            svNames.substr(section.sh_name).substr(0, sizeof(k_szSignatureSection)) !=
                std::string_view(k_szSignatureSection, sizeof(k_szSignatureSection)))
            continue;
        if (section.sh_type != SHT_PROGBITS || section.sh_size < sizeof(SignatureBlock_t) ||
            section.sh_offset > image.size() - sizeof(SignatureBlock_t))
            return SignatureResult_NotAnImage;
        return BlockPlace_t{section.sh_offset, {}};
    }
    return SignatureResult_WrongMark;
}

std::variant<BlockPlace_t, int> LocateBlock(std::span<const uint8_t> image) {
    if (image.size() < k_unShortestImage)
        return SignatureResult_NotAnImage;
    if (image[0] == 'M' && image[1] == 'Z')
        return LocatePeBlock(image);
    if (std::memcmp(image.data(), ELFMAG, SELFMAG) == 0)
        return LocateElfBlock(image);
    return SignatureResult_NotAnImage;
}

/// Checks the block's fields in the order of their results.
int CheckBlock(const SignatureBlock_t& block, size_t unImageSize) {
    if (std::memcmp(block.mark, k_mark, sizeof(k_mark)) != 0)
        return SignatureResult_WrongMark;
    if (block.unVersion != 1)
        return SignatureResult_WrongVersion;
    if (block.unSignedLength > unImageSize)
        return SignatureResult_BadLength;
    return SignatureResult_Verified;
}

// The crypto library's blocks are wiped before they are freed, as key material passes through
// them. Each block carries its size in front.
constexpr size_t k_unSizeHeader = 16;

void* WipingMalloc(size_t unSize, const char*, int) {
    auto* pBlock = static_cast<uint8_t*>(std::malloc(unSize + k_unSizeHeader));
    if (!pBlock)
        return nullptr;
    std::memcpy(pBlock, &unSize, sizeof(unSize));
    return pBlock + k_unSizeHeader;
}

void WipingFree(void* pMemory, const char*, int) {
    if (!pMemory)
        return;
    auto* pBlock = static_cast<uint8_t*>(pMemory) - k_unSizeHeader;
    size_t unSize;
    std::memcpy(&unSize, pBlock, sizeof(unSize));
    OPENSSL_cleanse(pBlock, unSize + k_unSizeHeader);
    std::free(pBlock);
}

void* WipingRealloc(void* pMemory, size_t unSize, const char* pchFile, int nLine) {
    void* pNew = WipingMalloc(unSize, pchFile, nLine);
    if (!pNew || !pMemory)
        return pNew;
    size_t unOldSize;
    std::memcpy(&unOldSize, static_cast<uint8_t*>(pMemory) - k_unSizeHeader, sizeof(unOldSize));
    std::memcpy(pNew, pMemory, std::min(unOldSize, unSize));
    WipingFree(pMemory, pchFile, nLine);
    return pNew;
}

/// Once, before the library's first allocation in the process; where it has allocated already
/// (another part of the program used it first), its own functions stay.
void UseWipingAllocator() {
    static std::once_flag s_once;
    std::call_once(s_once,
                   [] { CRYPTO_set_mem_functions(WipingMalloc, WipingRealloc, WipingFree); });
}

using PublicKey_t = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

PublicKey_t ParseKey(const char* pchHex) {
    std::array<uint8_t, k_unKeyBufferSize> der{};
    uint32_t unLength = der.size();
    if (!DecodeHexKey(pchHex, der.data(), &unLength))
        return {nullptr, EVP_PKEY_free};
    const uint8_t* pDer = der.data();
    return {d2i_PUBKEY(nullptr, &pDer, unLength), EVP_PKEY_free};
}

bool VerifyWithKey(EVP_PKEY* pKey, std::span<const uint8_t> content,
                   std::span<const uint8_t> signature) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    const bool bVerified =
        context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, pKey) == 1 &&
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), content.data(),
                         content.size()) == 1;
    ERR_clear_error();
    return bVerified;
}

/// Sets the ranges to zero while it lives, and puts their bytes back at its end.
class CZeroedRanges {
public:
    CZeroedRanges(std::span<uint8_t> image, std::vector<Range_t> ranges)
        : m_image(image), m_ranges(std::move(ranges)) {
        for (const Range_t& range : m_ranges) {
            const auto bytes = image.subspan(range.unOffset, range.unSize);
            m_kept.emplace_back(bytes.begin(), bytes.end());
            std::ranges::fill(bytes, 0);
        }
    }
    ~CZeroedRanges() {
        for (size_t unRange = 0; unRange < m_ranges.size(); ++unRange)
            std::ranges::copy(m_kept[unRange], m_image.begin() + m_ranges[unRange].unOffset);
    }
    CZeroedRanges(const CZeroedRanges&) = delete;
    CZeroedRanges& operator=(const CZeroedRanges&) = delete;

    std::span<const uint8_t> Kept(size_t unRange) const { return m_kept[unRange]; }

private:
    std::span<uint8_t> m_image;
    std::vector<Range_t> m_ranges;
    std::vector<std::vector<uint8_t>> m_kept;
};

std::vector<Range_t> RangesToZero(const BlockPlace_t& place) {
    std::vector<Range_t> ranges{
        {place.unOffset + offsetof(SignatureBlock_t, signature), k_unSignatureSize}};
    ranges.insert(ranges.end(), place.zeroed.begin(), place.zeroed.end());
    return ranges;
}

/// The whole file, or nothing when it cannot be read or is too large.
std::optional<std::vector<uint8_t>> ReadImage(const std::string& sPath) {
    const int nFile = open(sPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (nFile < 0)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> image;
    struct stat status;
    if (fstat(nFile, &status) == 0 && S_ISREG(status.st_mode) &&
        size_t(status.st_size) <= k_unLargestImage) {
        image.emplace(status.st_size);
        for (size_t unDone = 0; image && unDone < image->size();) {
            const ssize_t nRead = read(nFile, image->data() + unDone,
                                       std::min(k_unReadChunk, image->size() - unDone));
            if (nRead <= 0)
                image.reset();
            else
                unDone += nRead;
        }
    }
    close(nFile);
    return image;
}

} // namespace

bool DecodeHexKey(std::string_view svText, uint8_t* pBuffer, uint32_t* punLength) {
    const uint32_t unCapacity = *punLength;
    uint32_t unWritten = 0;
    int nHighNibble = -1;
    for (const char ch : svText) {
        int nDigit = -1;
        if (ch >= '0' && ch <= '9')
            nDigit = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            nDigit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            nDigit = ch - 'A' + 10;
        if (nDigit < 0)
            continue;
        if (nHighNibble < 0) {
            if (unWritten == unCapacity) {
                *punLength = unWritten;
                return false;
            }
            nHighNibble = nDigit;
            continue;
        }
        pBuffer[unWritten++] = uint8_t(nHighNibble << 4 | nDigit);
        nHighNibble = -1;
    }
    *punLength = unWritten;
    return true;
}

int VerifyImageSignatureWithKeys(std::span<uint8_t> image, const char* const* ppchKeys,
                                 size_t unKeyCount) {
    const auto located = LocateBlock(image);
    if (const int* pnRefusal = std::get_if<int>(&located))
        return *pnRefusal;
    const auto& place = std::get<BlockPlace_t>(located);
    const auto block = ReadAt<SignatureBlock_t>(image, place.unOffset);
    if (const int nResult = CheckBlock(block, image.size()))
        return nResult;

    UseWipingAllocator();
    const CZeroedRanges zeroed(image, RangesToZero(place));
    const auto content = image.first(block.unSignedLength);
    for (size_t unKey = 0; unKey < unKeyCount; ++unKey) {
        if (!ppchKeys[unKey] || !*ppchKeys[unKey])
            continue;
        const PublicKey_t key = ParseKey(ppchKeys[unKey]);
        if (key && VerifyWithKey(key.get(), content, zeroed.Kept(0)))
            return SignatureResult_Verified;
        ERR_clear_error();
    }
    return SignatureResult_NoKeyVerified;
}

int VerifyImageSignature(std::span<uint8_t> image) {
    return VerifyImageSignatureWithKeys(image, k_signingKeys, std::size(k_signingKeys));
}

int VerifyFileSignatureWithKeys(const std::string& sPath, const char* const* ppchKeys,
                                size_t unKeyCount) {
    auto image = ReadImage(sPath);
    return image ? VerifyImageSignatureWithKeys(*image, ppchKeys, unKeyCount)
                 : SignatureResult_Unreadable;
}

int VerifyFileSignature(const std::string& sPath) {
    return VerifyFileSignatureWithKeys(sPath, k_signingKeys, std::size(k_signingKeys));
}

bool SignImage(std::span<uint8_t> image, EVP_PKEY* pPrivateKey) {
    const auto located = LocateBlock(image);
    const auto* pPlace = std::get_if<BlockPlace_t>(&located);
    if (!pPlace)
        return false;
    SignatureBlock_t block{};
    std::memcpy(block.mark, k_mark, sizeof(k_mark));
    block.unVersion = 1;
    block.unSignedLength = uint32_t(image.size());
    std::memcpy(image.data() + pPlace->unOffset, &block, sizeof(block));

    std::array<uint8_t, k_unSignatureSize> signature{};
    size_t unSignatureSize = signature.size();
    {
        const CZeroedRanges zeroed(image, RangesToZero(*pPlace));
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
        if (!context ||
            EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, pPrivateKey) != 1 ||
            EVP_DigestSign(context.get(), signature.data(), &unSignatureSize, image.data(),
                           image.size()) != 1 ||
            unSignatureSize != k_unSignatureSize)
            return false;
    }
    std::ranges::copy(signature,
                      image.begin() + pPlace->unOffset + offsetof(SignatureBlock_t, signature));
    return true;
}
