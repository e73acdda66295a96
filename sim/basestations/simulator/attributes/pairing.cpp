/*
 * Checks the nonce of a pairing command against the station's, keeps the count of wrong ones and
 * marks the connection on success.
 */
#include "basestations/simulator/attributes/pairing.h"

#include <cstdlib>
#include <regex>

namespace basestations {

EPairing CPairing::Pair(const std::string& sArguments, GattConnection_t& connection) {
    static const std::regex s_nonce("^-NONCE ([0-9]{6})$");
    std::smatch match;
    if (!std::regex_match(sArguments, match, s_nonce))
        return EPairing::Malformed;
    // Tested before the nonce, so tries during a lockout are not counted further.
    if (IsLockedOut())
        return EPairing::LockedOut;
    if (std::strtoul(match[1].str().c_str(), nullptr, 10) != m_unNonce) {
        ++m_nFailedTries;
        return EPairing::NonceRejected;
    }
    m_nFailedTries = 0;
    connection.bPaired = true;
    return EPairing::Paired;
}

} // namespace basestations
