/*
 * Builds the connection text from ports, flags and pass key, and writes it to the path root.
 * Publish works out which bytes are the key, has Compose merge them with the stored values and
 * format the text, then writes the result and wipes it. Ports and key persist between calls, so a
 * later call can change one and reuse the others.
 */
#include "tethra/driver_tethra/session/trlconnectioninfo.h"

#include "vrcore/log.h"

#include "tandril/containerhandles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

/// Overwrites key material before its memory is given back.
void Wipe(std::span<char> bytes) {
    // Writes through a volatile pointer must be carried out, even though nothing reads the bytes
    // afterwards.
    volatile char* const pBytes = bytes.data();
    for (size_t i = 0; i < bytes.size(); ++i)
        pBytes[i] = 0;
}

} // namespace

TRLConnectionInfo::~TRLConnectionInfo() {
    Wipe(m_storedKey);
}

std::vector<char> TRLConnectionInfo::Compose(int32_t nPortA, int32_t nPortB,
                                             std::span<const char> key, bool bUseStoredKey,
                                             const TRLConnectionFlags_t& flags) {
    if (nPortA >= 0)
        m_nPortA = nPortA;
    if (nPortB >= 0)
        m_nPortB = nPortB;
    if (!bUseStoredKey) {
        // The old key is wiped first, since a shorter new key would leave its tail in memory. The
        // new key must therefore not point into the stored one.
        Wipe(m_storedKey);
        m_storedKey.assign(key.begin(), key.end());
    }
    char szHead[64];
    const int nHead =
        std::snprintf(szHead, sizeof(szHead), "~%d~%d~%d,%d,%d~~~~", m_nPortA, m_nPortB,
                      flags.bWirelessHost, flags.bWorkstationLocked, flags.bQoSOff);
    // The text may have at most 1022 characters: a head such as "~10400~10400~1,0,1~~~~" takes 22
    // and leaves 1000 for the key. Ports and key stay stored even when it does not fit.
    if (nHead < 0 || static_cast<size_t>(nHead) + m_storedKey.size() >= k_unBufferSize - 1)
        return {};
    std::vector<char> text(k_unBufferSize, 0);
    std::memcpy(text.data(), szHead, static_cast<size_t>(nHead));
    std::copy(m_storedKey.begin(), m_storedKey.end(), text.begin() + nHead);
    return text;
}

int TRLConnectionInfo::Publish(vr::IVRPaths* pPaths, int32_t nPortA, int32_t nPortB,
                               const char* pchKeyText, char* pchKeyBuffer, int32_t nUsedLength,
                               const TRLConnectionFlags_t& flags) {
    const bool bUseStoredKey = nUsedLength < 0;
    std::span<const char> key;
    if (bUseStoredKey) {
        // The caller gets the stored key in its own buffer, which must have room for all of it.
        if (pchKeyBuffer && pchKeyBuffer != m_storedKey.data() && !m_storedKey.empty())
            std::copy(m_storedKey.begin(), m_storedKey.end(), pchKeyBuffer);
    } else if (pchKeyText && pchKeyBuffer) {
        // The used length counts from the buffer's start; the key is what lies behind the text.
        const ptrdiff_t nSkipped = std::clamp<ptrdiff_t>(pchKeyText - pchKeyBuffer, 0, nUsedLength);
        // With a used length of 40 and the text starting 8 bytes into the buffer, the key is 32
        // bytes.
        key = {pchKeyText, static_cast<size_t>(nUsedLength - nSkipped)};
    }
    std::vector<char> text = Compose(nPortA, nPortB, key, bUseStoredKey, flags);
    if (text.empty()) {
        LogWithLevel(LogLevel_Error, "Error: TRLRoot: Completed server status string too big.\n");
        return 1;
    }
    if (pPaths) {
        // The handle is looked up once and kept; while it is 0, the write names the path instead.
        if (m_ulPath == 0)
            pPaths->StringToHandle(&m_ulPath, k_pchPath);
        const size_t unLength = std::strlen(text.data());
        vr::PathBatchWrite_t write{};
        write.ulPath = m_ulPath;
        write.eWriteType = vr::PropertyWrite_Set;
        write.pBuffer = text.data();
        write.unBufferSize = static_cast<uint32_t>(unLength + 1);
        write.unTag = vr::k_unStringPropertyTag;
        write.pchPath = m_ulPath ? nullptr : k_pchPath;
        write.bNotify = false;
        pPaths->WritePathBatch(vr::k_ulRootPathContainer, &write, 1);
    }
    // The text holds a copy of the key.
    Wipe(text);
    return 0;
}
