/*
 * Declares an engine whose key state, the expanded key and the vector, sits in the object itself.
 */
#pragma once

#include "tethra/driver_tethra/link/aessoft.h"
#include "tethra/driver_tethra/link/trlcrypt.h"

/// The engine in the program's own code; it needs nothing from the machine.
class TRLCryptSoft final : public TRLCrypt {
public:
    using TRLCrypt::TRLCrypt;
    ~TRLCryptSoft() override;

    int32_t Encrypt(std::byte* pBuffer, int32_t nLength, int32_t nCapacity) override;
    int32_t Decrypt(std::byte* pBuffer, int32_t nLength, int32_t nCapacity) override;
    int32_t SetKey(std::span<const std::byte, k_unKeySize> iv,
                   std::span<const std::byte, k_unKeySize> key) override;

private:
    // pCbc picks the direction, so both share the checks and the restart of the chain.
    int32_t Run(std::byte* pBuffer, int32_t nLength,
                void (*pCbc)(AesSoftContext_t&, std::byte*, size_t));

    AesSoftContext_t m_context{};
    // The master copy, from which Run resets the context's chain.
    std::array<uint8_t, k_unBlockSize> m_iv{};
};
