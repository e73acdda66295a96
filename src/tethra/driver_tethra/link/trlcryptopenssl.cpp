#include "tethra/driver_tethra/link/trlcryptopenssl.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace {

/// The context keyed for one direction, made on the first key and keyed again on the next.
bool KeyContext(EVP_CIPHER_CTX*& pContext, const unsigned char* pKey, const unsigned char* pIv,
                int nEncrypt) {
    if (!pContext)
        pContext = EVP_CIPHER_CTX_new();
    return pContext &&
           EVP_CipherInit_ex2(pContext, EVP_aes_128_cbc(), pKey, pIv, nEncrypt, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(pContext, 0) == 1;
}

} // namespace

TRLCryptOpenSSL::~TRLCryptOpenSSL() {
    // Freeing a context cleanses its key schedule.
    EVP_CIPHER_CTX_free(m_pEncrypt);
    EVP_CIPHER_CTX_free(m_pDecrypt);
    OPENSSL_cleanse(m_iv.data(), m_iv.size());
}

int32_t TRLCryptOpenSSL::SetKey(std::span<const std::byte, k_unKeySize> iv,
                                std::span<const std::byte, k_unKeySize> key) {
    m_bInitialised = false;
    std::memcpy(m_iv.data(), iv.data(), iv.size());
    const auto* pKey = reinterpret_cast<const unsigned char*>(key.data());
    if (!KeyContext(m_pEncrypt, pKey, m_iv.data(), 1) ||
        !KeyContext(m_pDecrypt, pKey, m_iv.data(), 0))
        return -1;
    m_bInitialised = true;
    return 0;
}

int32_t TRLCryptOpenSSL::Encrypt(std::byte* pBuffer, int32_t nLength, int32_t) {
    return Run(pBuffer, nLength, m_pEncrypt);
}

int32_t TRLCryptOpenSSL::Decrypt(std::byte* pBuffer, int32_t nLength, int32_t) {
    return Run(pBuffer, nLength, m_pDecrypt);
}

int32_t TRLCryptOpenSSL::Run(std::byte* pBuffer, int32_t nLength, EVP_CIPHER_CTX* pContext) {
    if (!m_bInitialised || nLength < 0 || nLength % static_cast<int32_t>(k_unBlockSize) != 0)
        return -1;
    // The key stays; the vector alone starts the chain again. -1 keeps the context's direction.
    auto* pBytes = reinterpret_cast<unsigned char*>(pBuffer);
    int nOut = 0;
    if (EVP_CipherInit_ex2(pContext, nullptr, nullptr, m_iv.data(), -1, nullptr) != 1 ||
        EVP_CipherUpdate(pContext, pBytes, &nOut, pBytes, nLength) != 1 || nOut != nLength)
        return -1;
    return nLength;
}
