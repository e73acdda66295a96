/*
 * Joins the network facts and the dongle upkeep behind one object. The facts are refreshed and
 * copied out under a mutex, so that other threads can read them during an update. Dongle calls are
 * forwarded to a helper that is made only when the settings interface exists; without it the
 * driver check answers false, and install and repair do nothing.
 */
#include "tethra/driver_tethra/session/trlnetworkmaintenance.h"

#include "tethra/driver_tethra/session/itrlsessionhost.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"

#include <vector>

TRLNetworkMaintenance::TRLNetworkMaintenance(ITRLSessionHost& host) : m_host(host) {
    if (vr::IVRSettings* pSettings = host.Interfaces().pSettings) {
        m_pDongle = std::make_unique<TRLDongleMaintenance>(
            TRLDongleMaintenanceContext_t{.settings = *pSettings,
                                          .questions = m_questions,
                                          .resolveResource = [this](const std::string& sResource) {
                                              // The callback captures this, so the helper must not
                                              // outlive the object; being owned by it, it does
                                              // not.
                                              return ResolveResource(sResource);
                                          }});
    }
}

std::string TRLNetworkMaintenance::ResolveResource(const std::string& sResource) const {
    return TRLGetResourceFullPath(m_host.Interfaces().pResources, sResource);
}

bool TRLNetworkMaintenance::UpdateNetworkInfo() {
    const std::scoped_lock lock(m_factsMutex);
    return m_networkInfo.UpdateNetworkInfo();
}

TRLNetworkFacts_t TRLNetworkMaintenance::GetFacts() const {
    // The facts are returned by value, because a reference to their strings would be read after
    // the lock is released.
    const std::scoped_lock lock(m_factsMutex);
    return m_networkInfo.GetFacts();
}

bool TRLNetworkMaintenance::IsWirelessHost() const {
    return GetFacts().bWirelessHost;
}

bool TRLNetworkMaintenance::CheckForMissingDrivers() {
    return m_pDongle && m_pDongle->CheckForMissingDrivers();
}

void TRLNetworkMaintenance::InstallDongleDriver(std::stop_token stop) {
    if (m_pDongle)
        m_pDongle->InstallDongleDriver(std::move(stop));
}

void TRLNetworkMaintenance::RepairNetworkDriverRegistry(std::stop_token stop) {
    if (m_pDongle)
        m_pDongle->RepairNetworkDriverSettings(std::move(stop));
}
