#pragma once

// The maker's signature block, which every program and library that the helper service copies or
// starts must carry. A PE image keeps it at offset 64, after its DOS header; an ELF file keeps the
// same block in a section of its own, ".lumetra_sig". The block is the mark "KSQ\0", version 1, the
// signed length, four unread bytes and a 128-byte RSA PKCS #1 v1.5 signature of the SHA-1 digest of
// the file's first signed-length bytes, read with the signature (and in a PE image its CheckSum and
// certificate-table entry) as zeros.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

using evp_pkey_st = struct evp_pkey_st;

enum ESignatureResult : int {
    SignatureResult_Verified = 0,
    SignatureResult_NoKeyVerified = 1,
    SignatureResult_WrongMark = 2,
    SignatureResult_BadLength = 3, ///< Or an unknown optional-header magic.
    SignatureResult_WrongVersion = 4,
    SignatureResult_Unreadable = 5,
    SignatureResult_NotAnImage = 6,
};

inline constexpr char k_szSignatureSection[] = ".lumetra_sig";
inline constexpr size_t k_unSignatureSize = 128;

/// The block as it lies in the file.
struct SignatureBlock_t {
    char mark[4];
    uint32_t unVersion;
    uint32_t unSignedLength;
    uint32_t unReserved;
    uint8_t signature[k_unSignatureSize];
};
static_assert(sizeof(SignatureBlock_t) == 144);

/// Checked against the service's built-in key table.
int VerifyFileSignature(const std::string& sPath);
/// Each key is the hexadecimal text of a DER SubjectPublicKeyInfo; null or empty slots are skipped.
int VerifyFileSignatureWithKeys(const std::string& sPath, const char* const* ppchKeys,
                                size_t unKeyCount);
/// The same for a file already in memory. The image is changed while it is checked and restored.
int VerifyImageSignatureWithKeys(std::span<uint8_t> image, const char* const* ppchKeys,
                                 size_t unKeyCount);
int VerifyImageSignature(std::span<uint8_t> image);

/// Two hexadecimal digits per byte, high nibble first; other characters are skipped anywhere. On
/// entry *punLength is the buffer's size, on return the bytes written. False when text remains
/// once the buffer is full.
bool DecodeHexKey(std::string_view svText, uint8_t* pBuffer, uint32_t* punLength);

/// Fills the block of an image that carries one: mark, version, the whole image as signed length,
/// and the signature made with the private key. False for an image without a place for a block.
bool SignImage(std::span<uint8_t> image, evp_pkey_st* pPrivateKey);
