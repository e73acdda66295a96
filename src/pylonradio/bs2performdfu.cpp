// The second-generation firmware update slot, over the engine that the client keeps from its
// first update on.

#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/nordicdfu.h"

namespace pylonradio {

BaseStationWirelessResult_t CHTCDezeDozuClient::BS2_PerformDFU(const std::string& sAddress,
                                                               int32_t nNonce,
                                                               const std::string& sPackagePath,
                                                               bool bRestart) {
    if (!m_pSecureDfu)
        m_pSecureDfu = std::make_unique<CNordicDfu>(*this);
    return MakeResult(m_pSecureDfu->PerformDFU(sAddress, nNonce, sPackagePath, bRestart));
}

void CHTCDezeDozuClient::ReportProgress(EDFUProgress_t eStage, int nValue, int nPercent) {
    if (m_pListener)
        m_pListener->OnFirmwareUpdateProgress(eStage, nValue, nPercent);
}

} // namespace pylonradio
