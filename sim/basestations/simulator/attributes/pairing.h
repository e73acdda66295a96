#pragma once

// Pairing with a second-generation station: a connection pairs by naming the station's nonce,
// six decimal digits. Each wrong nonce counts; after k_nTriesBeforeLockout of them in a row the
// station refuses every pairing, the right nonce too, until the lockout is lifted. The count is
// the station's and outlives connections and the simulator.

#include "basestations/simulator/attributes/gattdatabase.h"

#include <cstdint>
#include <string>

namespace basestations {

enum class EPairing {
    Paired,
    NonceRejected,
    LockedOut,
    /// The command named no nonce.
    Malformed,
};

class CPairing {
public:
    static constexpr int k_nTriesBeforeLockout = 3;

    explicit CPairing(uint32_t unNonce) : m_unNonce(unNonce) {}

    /// "-NONCE dddddd"; a success marks the connection paired.
    EPairing Pair(const std::string& sArguments, GattConnection_t& connection);
    bool IsLockedOut() const { return m_nFailedTries >= k_nTriesBeforeLockout; }
    void Unlock() { m_nFailedTries = 0; }

    int FailedTries() const { return m_nFailedTries; }
    void SetFailedTries(int nTries) { m_nFailedTries = nTries; }

private:
    uint32_t m_unNonce;
    int m_nFailedTries = 0;
};

} // namespace basestations
