#pragma once

#include "tethra/driver_tethra/session/itrlnetworkmaintenance.h"
#include "tethra/driver_tethra/session/trldesktopquestionbox.h"
#include "tethra/driver_tethra/session/trldonglemaintenance.h"
#include "tethra/driver_tethra/session/trlnetworkinfo.h"

#include <memory>
#include <mutex>

class ITRLSessionHost;

/// The provider's network facts and dongle upkeep: the network information on the frame thread,
/// the driver check and repair on the provider's worker.
class TRLNetworkMaintenance final : public ITRLNetworkMaintenance {
public:
    explicit TRLNetworkMaintenance(ITRLSessionHost& host);

    bool UpdateNetworkInfo() override;
    bool IsWirelessHost() const override;
    bool CheckForMissingDrivers() override;
    void InstallDongleDriver(std::stop_token stop) override;
    void RepairNetworkDriverRegistry(std::stop_token stop) override;

    TRLNetworkFacts_t GetFacts() const;

private:
    std::string ResolveResource(const std::string& sResource) const;

    ITRLSessionHost& m_host;
    TRLDesktopQuestionBox m_questions;
    std::unique_ptr<TRLDongleMaintenance> m_pDongle;
    mutable std::mutex m_factsMutex;
    TRLNetworkInfo m_networkInfo;
};
