#include "pylonradio/buttonless.h"

#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/logcontext.h"
#include "pylonradio/protocol/dezedozuerror.h"
#include "pylonradio/protocol/securedfu.h"
#include "pylonradio/protocol/stationattributes.h"
#include "pylonradio/stationscan.h"

#include <array>
#include <cstdio>

namespace pylonradio {
namespace {

constexpr int k_nAddressTypeRandom = 2;
constexpr int k_nConnectSeconds = 20;
constexpr float k_flReplyWaitSeconds = 5.0f;
constexpr uint8_t k_unEnterBootloader = 0x01;

} // namespace

std::string CButtonlessDfu::ShiftLastByte(const std::string& sAddress, int nDelta) {
    std::array<uint8_t, 6> bytes{};
    if (!ParseAddressBytes(sAddress, &bytes))
        return {};
    bytes[0] = static_cast<uint8_t>(bytes[0] + nDelta);
    std::array<char, 13> digits{};
    std::snprintf(digits.data(), digits.size(), "%02X%02X%02X%02X%02X%02X", bytes[5], bytes[4],
                  bytes[3], bytes[2], bytes[1], bytes[0]);
    return digits.data();
}

int32_t CButtonlessDfu::EnterBootloader(const std::string& sAddress, int nNonce) {
    CLogContext context(m_client, "Bootloader Mode");
    m_sBootloaderAddress.clear();
    m_sApplicationAddress.clear();
    m_unButtonlessHandle = 0;
    m_unCccdHandle = 0;
    m_sAddress = sAddress;
    const auto Fail = [this](int32_t nResult) {
        m_client.VL2_Disconnect();
        return nResult;
    };
    if (const int32_t nResult = Discover(sAddress))
        return Fail(nResult);
    if (m_unButtonlessHandle == 0)
        return Fail(DezeDozuError_Success);
    if (const int32_t nResult = m_client.VL2_SetCCCD(m_unCccdHandle, false, true))
        return Fail(nResult);
    int32_t nResult = SendEnterBootloader();
    if (nResult == DezeDozuError_GATT_INSUF_AUTHENTICATION) {
        // A failed pairing has closed the connection already.
        if (const int32_t nPaired = PairWithNonce(nNonce))
            return nPaired;
        nResult = SendEnterBootloader();
        if (nResult == DezeDozuError_Success)
            nResult = m_client.VL2_HandleNotificationResponse(m_unButtonlessHandle, nullptr,
                                                              k_flReplyWaitSeconds);
    }
    return Fail(nResult);
}

int32_t CButtonlessDfu::Discover(const std::string& sAddress) {
    if (const int32_t nResult =
            m_client.VL2_Connect(sAddress, k_nAddressTypeRandom, false, k_nConnectSeconds))
        return nResult;
    std::vector<GattAttributeRecord> services;
    if (const int32_t nResult = m_client.VL2_DiscoverServices(k_unDfuService, "", &services))
        return nResult;
    const GattAttributeRecord& service = services.front();
    std::vector<GattAttributeRecord> characteristics;
    if (const int32_t nResult = m_client.VL2_DiscoverCharacteristics(
            service.handle, service.endHandle, &characteristics))
        return nResult;
    m_unButtonlessHandle = 0;
    if (const int32_t nResult = FindCharacteristicByUuid128(std::string(k_svDfuButtonless),
                                                            characteristics, &m_unButtonlessHandle);
        nResult != DezeDozuError_Success && nResult != DezeDozuError_NotFound)
        return nResult;
    std::vector<GattAttributeRecord> descriptors;
    if (const int32_t nResult =
            m_client.VL2_DiscoverDescriptors(service.handle, service.endHandle, &descriptors))
        return nResult;
    if (const int32_t nResult = FindAttributeByUuid16(k_unClientCharacteristicConfiguration,
                                                      descriptors, &m_unCccdHandle))
        return nResult;
    if (m_unButtonlessHandle == 0) {
        m_client.LogMessage(0, "Existing Bootloader mode.\n");
        m_sBootloaderAddress = sAddress;
        m_sApplicationAddress = ShiftLastByte(sAddress, -1);
    } else {
        m_sApplicationAddress = sAddress;
        m_sBootloaderAddress = ShiftLastByte(sAddress, +1);
    }
    return DezeDozuError_Success;
}

int32_t CButtonlessDfu::SendEnterBootloader() {
    m_client.LogMessage(0, "Send Enter Bootloader Command.\n");
    const std::array<uint8_t, 1> request{k_unEnterBootloader};
    return m_client.VL2_WriteWithResponse(m_unButtonlessHandle, request, k_flReplyWaitSeconds);
}

int32_t CButtonlessDfu::GetBootloaderAddress(std::string* pAddress) const {
    *pAddress = m_sBootloaderAddress;
    return m_sBootloaderAddress.empty() ? DezeDozuError_InvalidAddress : DezeDozuError_Success;
}

int32_t CButtonlessDfu::GetApplicationAddress(std::string* pAddress) const {
    *pAddress = m_sApplicationAddress;
    return m_sApplicationAddress.empty() ? DezeDozuError_InvalidAddress : DezeDozuError_Success;
}

int32_t CButtonlessDfu::PairWithNonce(int nNonce) {
    CLogContext context(m_client, "Authentication");
    // Without a nonce there is nothing to pair with: the station would only count a failure.
    if (nNonce < 0) {
        m_client.LogMessage(3, "%s: No nonce to pair with.\n", "PairWithNonce");
        m_client.VL2_Disconnect();
        return DezeDozuError_AuthenticationError_NonceRejected;
    }
    const int32_t nResult = m_client.VL2_Pair(nNonce);
    if (nResult != DezeDozuError_Success)
        m_client.VL2_Disconnect();
    return nResult;
}

} // namespace pylonradio
