/*
 * Runs AES-128 in CBC mode as single jobs on an intel-ipsec-mb manager. SetKey must succeed first:
 * it builds a fresh manager, lets the library pick its code for the processor and expands the key
 * into a schedule for each direction. Encrypt and Decrypt then share Run, which fills one job,
 * submits it and flushes the manager, so that the work is finished when the call returns.
 */
#include "tethra/driver_tethra/link/trlcryptintelipsec.h"

#include "vrcore/log.h"

#include <intel-ipsec-mb.h>
#include <openssl/crypto.h>

#include <cstring>
#include <utility>

TRLCryptIntelIpsec::~TRLCryptIntelIpsec() {
    if (m_pManager)
        free_mb_mgr(m_pManager);
    // The schedules are wiped like the key, since the key can be worked out from them. sizeof
    // gives their 240 bytes, where size() would give 60 words.
    OPENSSL_cleanse(m_encryptKeys.data(), sizeof(m_encryptKeys));
    OPENSSL_cleanse(m_decryptKeys.data(), sizeof(m_decryptKeys));
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

int32_t TRLCryptIntelIpsec::SetKey(std::span<const std::byte, k_unKeySize> iv,
                                   std::span<const std::byte, k_unKeySize> key) {
    std::memcpy(m_iv.data(), iv.data(), iv.size());
    std::memcpy(m_key.data(), key.data(), key.size());
    if (m_pManager)
        free_mb_mgr(std::exchange(m_pManager, nullptr));
    // Cleared before the steps that can fail, so that after a failed SetKey Run refuses to work.
    m_bInitialised = false;
    m_pManager = alloc_mb_mgr(0);
    if (!m_pManager) {
        LogInfo("Error allocating a MB_MGR\n");
        return -1;
    }
    IMB_ARCH eArchitecture = IMB_ARCH_NONE;
    init_mb_mgr_auto(m_pManager, &eArchitecture);
    switch (eArchitecture) {
    case IMB_ARCH_NONE:
        LogInfo("No IPSEC available\n");
        return -1;
    case IMB_ARCH_NOAESNI:
        LogInfo("Using NOAESNI\n");
        break;
    case IMB_ARCH_SSE:
        LogInfo("Using SSE\n");
        break;
    case IMB_ARCH_AVX:
        LogInfo("Using AVX\n");
        break;
    case IMB_ARCH_AVX2:
        LogInfo("Using AVX2\n");
        break;
    case IMB_ARCH_AVX512:
        break;
    default:
        LogInfo("Error: detection unknown (%d)\n", static_cast<int>(eArchitecture));
        break;
    }
    IMB_AES_KEYEXP_128(m_pManager, m_key.data(), m_encryptKeys.data(), m_decryptKeys.data());
    m_bInitialised = true;
    return 0;
}

int32_t TRLCryptIntelIpsec::Encrypt(std::byte* pBuffer, int32_t nLength, int32_t) {
    return Run(pBuffer, nLength, true);
}

int32_t TRLCryptIntelIpsec::Decrypt(std::byte* pBuffer, int32_t nLength, int32_t) {
    return Run(pBuffer, nLength, false);
}

int32_t TRLCryptIntelIpsec::Run(std::byte* pBuffer, int32_t nLength, bool bEncrypt) {
    if (!m_bInitialised || nLength < 0)
        return -1;
    IMB_JOB* pJob = IMB_GET_NEXT_JOB(m_pManager);
    auto* pBytes = reinterpret_cast<uint8_t*>(pBuffer);
    // Both schedules are set for either direction; the library takes the one that fits
    // cipher_direction.
    pJob->enc_keys = m_encryptKeys.data();
    pJob->dec_keys = m_decryptKeys.data();
    pJob->key_len_in_bytes = IMB_KEY_128_BYTES;
    pJob->src = pBytes;
    pJob->dst = pBytes;
    pJob->cipher_start_src_offset_in_bytes = 0;
    pJob->msg_len_to_cipher_in_bytes = static_cast<uint64_t>(nLength);
    pJob->iv = m_iv.data();
    pJob->iv_len_in_bytes = m_iv.size();
    pJob->cipher_mode = IMB_CIPHER_CBC;
    pJob->hash_alg = IMB_AUTH_NULL;
    pJob->cipher_direction = bEncrypt ? IMB_DIR_ENCRYPT : IMB_DIR_DECRYPT;
    pJob->chain_order = bEncrypt ? IMB_ORDER_CIPHER_HASH : IMB_ORDER_HASH_CIPHER;
    IMB_SUBMIT_JOB(m_pManager);
    // A lone job may wait in the library for others to fill its lanes. Flushing forces it through
    // and gives null once nothing is queued.
    while (IMB_FLUSH_JOB(m_pManager)) {
    }
    return pJob->status == IMB_STATUS_COMPLETED ? nLength : -1;
}
