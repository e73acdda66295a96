#include "tethra/driver_tethra/link/trlcryptopenssl.h"

#include <openssl/crypto.h>

#include <cstring>

// The low-level AES functions are what this engine is made of, deprecated or not.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

TRLCryptOpenSSL::~TRLCryptOpenSSL() {
    OPENSSL_cleanse(&m_encryptKey, sizeof(m_encryptKey));
    OPENSSL_cleanse(&m_decryptKey, sizeof(m_decryptKey));
    OPENSSL_cleanse(m_iv.data(), m_iv.size());
}

int32_t TRLCryptOpenSSL::SetKey(std::span<const std::byte, k_unKeySize> iv,
                                std::span<const std::byte, k_unKeySize> key) {
    const auto* pKey = reinterpret_cast<const unsigned char*>(key.data());
    if (AES_set_encrypt_key(pKey, 128, &m_encryptKey) != 0 ||
        AES_set_decrypt_key(pKey, 128, &m_decryptKey) != 0)
        return -1;
    std::memcpy(m_iv.data(), iv.data(), iv.size());
    m_bInitialised = true;
    return 0;
}

int32_t TRLCryptOpenSSL::Encrypt(std::byte* pBuffer, int32_t nLength, int32_t) {
    return Run(pBuffer, nLength, m_encryptKey, AES_ENCRYPT);
}

int32_t TRLCryptOpenSSL::Decrypt(std::byte* pBuffer, int32_t nLength, int32_t) {
    return Run(pBuffer, nLength, m_decryptKey, AES_DECRYPT);
}

int32_t TRLCryptOpenSSL::Run(std::byte* pBuffer, int32_t nLength, const AES_KEY& schedule,
                             int nDirection) {
    if (!m_bInitialised || nLength < 0)
        return -1;
    std::array<unsigned char, k_unBlockSize> chain = m_iv;
    auto* pBytes = reinterpret_cast<unsigned char*>(pBuffer);
    AES_cbc_encrypt(pBytes, pBytes, static_cast<size_t>(nLength), &schedule, chain.data(),
                    nDirection);
    return nLength;
}
