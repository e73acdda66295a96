/*
 * Finds the PC's IPv4 default route over rtnetlink and derives from it whether the adapter is
 * wireless and the first three bytes of the adapter's and the router's hardware addresses. An
 * update first polls a netlink socket that is subscribed to route and link changes, and only when
 * something arrived does it dump the routes and read sysfs and the neighbour table. It reports a
 * change only if the new facts differ from the kept ones. Without a usable route the facts go back
 * to their empty defaults.
 */
#include "tethra/driver_tethra/session/trlnetworkinfo.h"

#include "os/files.h"
#include "os/system.h"
#include "vrcore/files.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"

#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// "AA:BB:CC" of an address written "aa:bb:cc:dd:ee:ff"; empty unless it has six bytes.
std::string MacPrefix(const std::string& sAddress) {
    std::array<unsigned, 6> bytes{};
    char chEnd = 0;
    // The final %c catches excess text: exactly six bytes give 6 conversions, trailing characters
    // make it 7, and a shorter address gives fewer. So "02:1a:2b:3c:4d:5e" passes and becomes
    // "02:1A:2B".
    if (std::sscanf(sAddress.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2],
                    &bytes[3], &bytes[4], &bytes[5], &chEnd) != 6)
        return {};
    char chPrefix[16];
    std::snprintf(chPrefix, sizeof(chPrefix), "%02X:%02X:%02X", bytes[0], bytes[1], bytes[2]);
    return chPrefix;
}

/// The hardware address of the neighbour table's entry for the address.
std::string ArpAddress(const std::string& sAddress) {
    const auto table = ReadFileLimited(os::GetSystemPath("/proc/net/arp"), k_ulMaxSmallFileBytes);
    if (!table)
        return {};
    std::istringstream lines(*table);
    std::string sLine;
    std::getline(lines, sLine); // The header.
    while (std::getline(lines, sLine)) {
        std::istringstream fields(sLine);
        std::string sIp, sType, sFlags, sHardware;
        // The hardware address is the fourth column; a line with fewer fields fails the extraction
        // and is skipped.
        if (fields >> sIp >> sType >> sFlags >> sHardware && sIp == sAddress)
            return sHardware;
    }
    return {};
}

// Sent to the kernel as it lies in memory, so the route message must directly follow the netlink
// header.
struct RouteRequest_t {
    nlmsghdr header;
    rtmsg route;
};

} // namespace

TRLNetworkFacts_t TRLReadNetworkFacts(const std::string& sInterface, const std::string& sGateway) {
    TRLNetworkFacts_t facts;
    // An empty name would turn the path below into the folder that holds all adapters, so the
    // defaults are returned instead.
    if (sInterface.empty())
        return facts;
    const std::string sFolder = "/sys/class/net/" + sInterface;
    facts.bWirelessHost =
        static_cast<bool>(os::ListFolder(os::GetSystemPath(sFolder + "/wireless")));
    facts.sHostMacPrefix = MacPrefix(os::ReadSystemAttribute(sFolder + "/address"));
    if (!sGateway.empty())
        facts.sRouterMacPrefix = MacPrefix(ArpAddress(sGateway));
    return facts;
}

std::optional<TRLDefaultRoute_t> TRLReadDefaultRoute() {
    os::CFileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket)
        return std::nullopt;
    // The kernel answers at once; a lost answer must not hold the caller.
    const timeval timeout{.tv_sec = 1, .tv_usec = 0};
    setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    RouteRequest_t request{};
    request.header = {.nlmsg_len = sizeof(request),
                      .nlmsg_type = RTM_GETROUTE,
                      .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP,
                      .nlmsg_seq = 1,
                      .nlmsg_pid = 0};
    request.route.rtm_family = AF_INET;
    if (send(socket.Get(), &request, sizeof(request), MSG_NOSIGNAL) < 0)
        return std::nullopt;
    std::array<char, 32768> buffer{};
    // A dump may arrive in several datagrams. Reading goes on until a usable route is found, the
    // kernel sends its end or error message, or a receive fails or times out.
    for (;;) {
        const ssize_t nRead = recv(socket.Get(), buffer.data(), buffer.size(), 0);
        if (nRead <= 0)
            return std::nullopt;
        auto unLeft = static_cast<uint32_t>(nRead);
        for (auto* pHeader = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(pHeader, unLeft);
             pHeader = NLMSG_NEXT(pHeader, unLeft)) {
            if (pHeader->nlmsg_type == NLMSG_DONE || pHeader->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            if (pHeader->nlmsg_type != RTM_NEWROUTE)
                continue;
            const auto* pRoute = static_cast<const rtmsg*>(NLMSG_DATA(pHeader));
            // A destination length of 0 bits matches every address, which is what makes a route
            // the default one; routes of tables other than the main one are left out.
            if (pRoute->rtm_dst_len != 0 || pRoute->rtm_table != RT_TABLE_MAIN)
                continue;
            in_addr gateway{};
            int nInterface = 0;
            bool bGateway = false;
            int nAttributes = static_cast<int>(RTM_PAYLOAD(pHeader));
            for (auto* pAttribute = RTM_RTA(pRoute); RTA_OK(pAttribute, nAttributes);
                 pAttribute = RTA_NEXT(pAttribute, nAttributes)) {
                // The payload size is checked before four bytes are copied out, so a short
                // attribute is ignored and the gateway counts as absent.
                if (pAttribute->rta_type == RTA_GATEWAY && RTA_PAYLOAD(pAttribute) >= 4) {
                    std::memcpy(&gateway, RTA_DATA(pAttribute), sizeof(gateway));
                    bGateway = true;
                } else if (pAttribute->rta_type == RTA_OIF && RTA_PAYLOAD(pAttribute) >= 4) {
                    std::memcpy(&nInterface, RTA_DATA(pAttribute), sizeof(nInterface));
                }
            }
            std::array<char, IF_NAMESIZE> name{};
            // A default route without a gateway has no router to report, and an index without a
            // name has no sysfs folder to read; both are passed over for the next route.
            if (!bGateway || !if_indextoname(static_cast<unsigned>(nInterface), name.data()))
                continue;
            // Only the exact text "down" rules a route out. Other states stay acceptable, such as
            // "unknown", which some adapters report while they work.
            if (os::ReadSystemAttribute(std::string("/sys/class/net/") + name.data() +
                                        "/operstate") == "down")
                continue;
            std::array<char, INET_ADDRSTRLEN> text{};
            inet_ntop(AF_INET, &gateway, text.data(), text.size());
            return TRLDefaultRoute_t{.sInterface = name.data(), .sGateway = text.data()};
        }
    }
}

bool TRLNetworkInfo::HasRouteChanged() {
    if (!m_bRegistered) {
        // The first call reads the facts; changes from then on are heard here.
        m_routeChanges = os::CFileDescriptor(
            ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
        sockaddr_nl address{.nl_family = AF_NETLINK,
                            .nl_pad = 0,
                            .nl_pid = 0,
                            .nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_LINK};
        if (m_routeChanges &&
            bind(m_routeChanges.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            m_routeChanges.Close();
        // The subscription is in place before the caller reads the facts, so a change during that
        // first read waits on the socket and is seen by the next call. The flag is set even if the
        // socket failed, so setup is tried once.
        m_bRegistered = true;
        return true;
    }
    // With no socket to listen on, changes are not noticed after the first call and the facts stay
    // as they were first read.
    if (!m_routeChanges)
        return false;
    bool bChanged = false;
    std::array<char, 8192> buffer{};
    // Drains everything queued, so that a burst of messages leads to a single reread. Their
    // content does not matter, as the route is looked up afresh.
    while (recv(m_routeChanges.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT) > 0)
        bChanged = true;
    return bChanged;
}

bool TRLNetworkInfo::UpdateNetworkInfo() {
    VR_TRACE_SCOPE("TRLDriver::UpdateNetworkInfo", "%s", "");
    if (!HasRouteChanged())
        return false;
    const std::optional<TRLDefaultRoute_t> route = TRLReadDefaultRoute();
    const TRLNetworkFacts_t facts =
        route ? TRLReadNetworkFacts(route->sInterface, route->sGateway) : TRLNetworkFacts_t{};
    // Many route messages leave the adapter and router as they were, for instance when a route is
    // removed and added again; such an update is not reported.
    if (facts == m_facts)
        return false;
    m_facts = facts;
    return true;
}
