#pragma once

#include "tethra/driver_tethra/link/trlcrypt.h"

#include <openssl/aes.h>

#include <array>

/// The engine on OpenSSL's AES functions.
class TRLCryptOpenSSL final : public TRLCrypt {
public:
    using TRLCrypt::TRLCrypt;
    ~TRLCryptOpenSSL() override;

    int32_t Encrypt(std::byte* pBuffer, int32_t nLength, int32_t nCapacity) override;
    int32_t Decrypt(std::byte* pBuffer, int32_t nLength, int32_t nCapacity) override;
    int32_t SetKey(std::span<const std::byte, k_unKeySize> iv,
                   std::span<const std::byte, k_unKeySize> key) override;

private:
    int32_t Run(std::byte* pBuffer, int32_t nLength, const AES_KEY& schedule, int nDirection);

    AES_KEY m_encryptKey{};
    AES_KEY m_decryptKey{};
    std::array<unsigned char, k_unBlockSize> m_iv{};
};
