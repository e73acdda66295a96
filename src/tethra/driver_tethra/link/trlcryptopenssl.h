#pragma once

#include "tethra/driver_tethra/link/trlcrypt.h"

#include <array>

using EVP_CIPHER_CTX = struct evp_cipher_ctx_st;

/// The engine on OpenSSL's cipher interface, which uses the processor's AES instructions where
/// it has them. One context a direction, keyed once by SetKey; each call only restarts its chain
/// from the stored vector, so a datagram allocates nothing.
class TRLCryptOpenSSL final : public TRLCrypt {
public:
    using TRLCrypt::TRLCrypt;
    ~TRLCryptOpenSSL() override;

    /// -1 as well for a length that is not whole blocks.
    int32_t Encrypt(std::byte* pBuffer, int32_t nLength, int32_t nCapacity) override;
    int32_t Decrypt(std::byte* pBuffer, int32_t nLength, int32_t nCapacity) override;
    int32_t SetKey(std::span<const std::byte, k_unKeySize> iv,
                   std::span<const std::byte, k_unKeySize> key) override;

private:
    int32_t Run(std::byte* pBuffer, int32_t nLength, EVP_CIPHER_CTX* pContext);

    EVP_CIPHER_CTX* m_pEncrypt = nullptr;
    EVP_CIPHER_CTX* m_pDecrypt = nullptr;
    std::array<unsigned char, k_unBlockSize> m_iv{};
};
