#pragma once

#include "tandril/paths.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// The flags that the connection text carries beside the ports.
struct TRLConnectionFlags_t {
    bool bWirelessHost = false;      ///< the adapter with the default gateway is a Wi-Fi one
    bool bWorkstationLocked = false; ///< the user's session is locked or remote
    bool bQoSOff = true;             ///< "enableQoS" absent, unreadable or 0
};

/// The text that tells the headset how to reach this PC and protect the link:
/// "~<port A>~<port B>~<wireless>,<locked>,<QoS off>~~~~" and the session's pass key (mode tag
/// and key). It is published as the string value "/quarn/vr_connection_ready" of the global path
/// root, which the store client hands to the headset. Ports and key are kept for a later call.
class TRLConnectionInfo {
public:
    static constexpr int32_t k_nDefaultPort = 10400;
    static constexpr size_t k_unBufferSize = 1024;
    static constexpr char k_pchPath[] = "/quarn/vr_connection_ready";

    TRLConnectionInfo() = default;
    ~TRLConnectionInfo();
    TRLConnectionInfo(const TRLConnectionInfo&) = delete;
    TRLConnectionInfo& operator=(const TRLConnectionInfo&) = delete;

    /// The text for these ports and key, or none when it would not fit the 1024-byte buffer.
    /// A negative port or key length takes the stored one; others are stored.
    std::vector<char> Compose(int32_t nPortA, int32_t nPortB, std::span<const char> key,
                              bool bUseStoredKey, const TRLConnectionFlags_t& flags);
    /// Composes and writes the text; 0, or 1 (logged) when it is too long.
    int Publish(vr::IVRPaths* pPaths, int32_t nPortA, int32_t nPortB, const char* pchKeyText,
                char* pchKeyBuffer, int32_t nUsedLength, const TRLConnectionFlags_t& flags);

private:
    int32_t m_nPortA = k_nDefaultPort;
    int32_t m_nPortB = k_nDefaultPort;
    std::vector<char> m_storedKey;
    vr::PathHandle_t m_ulPath = 0;
};
