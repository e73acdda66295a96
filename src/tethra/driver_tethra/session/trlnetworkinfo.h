#pragma once

#include "os/filedescriptor.h"

#include <cstdint>
#include <optional>
#include <string>

/// Which network the PC reaches its router through, for the connection information and the
/// session row.
struct TRLNetworkFacts_t {
    bool bWirelessHost = false;
    std::string sHostMacPrefix;   ///< "AA:BB:CC" of the adapter, or empty.
    std::string sRouterMacPrefix; ///< Of the gateway's entry in the neighbour table.

    bool operator==(const TRLNetworkFacts_t&) const = default;
};

/// The facts of the adapter that carries the default route: wireless when the adapter has a
/// "wireless" folder in sysfs, its address from sysfs, the router's from /proc/net/arp (both
/// under the settable system root).
TRLNetworkFacts_t TRLReadNetworkFacts(const std::string& sInterface, const std::string& sGateway);

/// The interface and gateway of the first IPv4 default route that is up, from rtnetlink.
struct TRLDefaultRoute_t {
    std::string sInterface;
    std::string sGateway; ///< Dotted.
};
std::optional<TRLDefaultRoute_t> TRLReadDefaultRoute();

/// Keeps the network facts up to date, rereading them only after the kernel reported a route
/// change. Frame thread.
class TRLNetworkInfo {
public:
    /// True when the facts changed. The first call reads them.
    bool UpdateNetworkInfo();
    const TRLNetworkFacts_t& GetFacts() const { return m_facts; }

private:
    bool HasRouteChanged();

    os::CFileDescriptor m_routeChanges;
    bool m_bRegistered = false;
    TRLNetworkFacts_t m_facts;
};
