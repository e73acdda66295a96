/*
 * Declares the engine that keeps a library manager and two expanded key schedules between calls.
 */
#pragma once

#include "tethra/driver_tethra/link/trlcrypt.h"

#include <array>

// A declaration is enough for the pointer below, so this header does not pull in the library's.
struct IMB_MGR;

/// The engine on the intel-ipsec-mb multi-buffer library, with the fastest code it finds for
/// this processor.
class TRLCryptIntelIpsec final : public TRLCrypt {
public:
    using TRLCrypt::TRLCrypt;
    ~TRLCryptIntelIpsec() override;

    int32_t Encrypt(std::byte* pBuffer, int32_t nLength, int32_t nCapacity) override;
    int32_t Decrypt(std::byte* pBuffer, int32_t nLength, int32_t nCapacity) override;
    int32_t SetKey(std::span<const std::byte, k_unKeySize> iv,
                   std::span<const std::byte, k_unKeySize> key) override;

private:
    int32_t Run(std::byte* pBuffer, int32_t nLength, bool bEncrypt);

    // AES-128 expands to 11 round keys of 4 words, which fill 44 of these 60.
    alignas(16) std::array<uint32_t, 4 * 15> m_encryptKeys{};
    alignas(16) std::array<uint32_t, 4 * 15> m_decryptKeys{};
    std::array<uint8_t, k_unBlockSize> m_iv{};
    std::array<uint8_t, k_unKeySize> m_key{};
    IMB_MGR* m_pManager = nullptr;
};
