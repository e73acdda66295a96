/*
 * Wraps the program's own AES routines as an engine: SetKey expands the key once, and both
 * directions share Run, differing only in the routine they pass.
 */
#include "tethra/driver_tethra/link/trlcryptsoft.h"

#include <openssl/crypto.h>

#include <cstring>

TRLCryptSoft::~TRLCryptSoft() {
    OPENSSL_cleanse(&m_context, sizeof(m_context));
    OPENSSL_cleanse(m_iv.data(), m_iv.size());
}

int32_t TRLCryptSoft::SetKey(std::span<const std::byte, k_unKeySize> iv,
                             std::span<const std::byte, k_unKeySize> key) {
    AesSoftExpandKey(m_context, key);
    std::memcpy(m_iv.data(), iv.data(), iv.size());
    m_bInitialised = true;
    return 0;
}

int32_t TRLCryptSoft::Encrypt(std::byte* pBuffer, int32_t nLength, int32_t) {
    return Run(pBuffer, nLength, AesSoftCbcEncrypt);
}

int32_t TRLCryptSoft::Decrypt(std::byte* pBuffer, int32_t nLength, int32_t) {
    return Run(pBuffer, nLength, AesSoftCbcDecrypt);
}

int32_t TRLCryptSoft::Run(std::byte* pBuffer, int32_t nLength,
                          void (*pCbc)(AesSoftContext_t&, std::byte*, size_t)) {
    if (!m_bInitialised || nLength < 0)
        return -1;
    // The chain lives in the context, so the stored vector is put back before each call.
    m_context.chain = m_iv;
    // Rounds up to whole blocks: 20 bytes give 35 / 16 = 2, so the buffer needs room for 32.
    pCbc(m_context, pBuffer, (static_cast<size_t>(nLength) + 15) / 16);
    return nLength;
}
