// The choice of engine for the process: the fastest that gives the right answers.

#include "tethra/driver_tethra/link/trlcrypt.h"
#include "tethra/driver_tethra/link/trlcryptintelipsec.h"
#include "tethra/driver_tethra/link/trlcryptopenssl.h"
#include "tethra/driver_tethra/link/trlcryptsoft.h"

#include "vrcore/log.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {

// Gives each engine's constructor the same plain function type, so that the table can hold a
// pointer to it.
template <class Engine>
std::unique_ptr<TRLCrypt> Make(std::string_view svName) {
    return std::make_unique<Engine>(svName);
}

constexpr std::array<TRLCryptCandidate_t, 3> k_candidates = {{
    {TRLCryptKind_Soft, "Soft AES PERF: %f MByte/s\n", Make<TRLCryptSoft>},
    {TRLCryptKind_IntelIpsec, "Intel IPSEC AES PERF: %f MByte/s\n", Make<TRLCryptIntelIpsec>},
    {TRLCryptKind_OpenSSL, "OpenSSL AES PERF: %f MByte/s\n", Make<TRLCryptOpenSSL>},
}};

// Held through a whole selection, so two threads never measure at once and slow each other's
// figures.
std::mutex g_factoryMutex;
// Atomic because it is also read and reset by functions that do not take the mutex.
std::atomic<ETRLCryptKind> g_eRememberedKind = TRLCryptKind_None;

} // namespace

std::span<const TRLCryptCandidate_t> GetCryptCandidates() {
    return k_candidates;
}

ETRLCryptKind GetRememberedCryptKind() {
    return g_eRememberedKind;
}

void ForgetRememberedCryptKind() {
    g_eRememberedKind = TRLCryptKind_None;
}

std::unique_ptr<TRLCrypt> SelectCryptEngine(std::string_view svName,
                                            std::span<const TRLCryptCandidate_t> candidates) {
    const std::scoped_lock lock(g_factoryMutex);
    std::unique_ptr<TRLCrypt> pBest;
    // Starting at 0 keeps out the -1 of an engine that could not be keyed. On equal figures the
    // earlier candidate stays.
    float flBest = 0;
    for (const TRLCryptCandidate_t& candidate : candidates) {
        std::unique_ptr<TRLCrypt> pEngine = candidate.pMake(svName);
        bool bPassed = false;
        const float flFigure = MeasureEngineThroughput(*pEngine, &bPassed);
        LogInfo(candidate.pchPerfLine, static_cast<double>(flFigure));
        // An engine that gets the known answer wrong would garble every datagram: never choose it.
        if (bPassed && flFigure > flBest) {
            // The leader so far is destroyed here, and a loser at the end of its turn.
            pBest = std::move(pEngine);
            flBest = flFigure;
            // Written for each new leader, so it ends as the winner's kind. When none passes, the
            // earlier value stays.
            g_eRememberedKind = candidate.eKind;
        }
    }
    if (!pBest)
        LogWithLevel(LogLevel_Error, "ERROR: Failed to get encryption engine.");
    return pBest;
}

std::unique_ptr<TRLCrypt> CreateCryptEngine(std::string_view svName) {
    // The two direct cases return an engine without a key, the selection one that was keyed for
    // the test, so the caller must call SetKey either way.
    switch (g_eRememberedKind.load()) {
    case TRLCryptKind_Soft:
        return std::make_unique<TRLCryptSoft>(svName);
    case TRLCryptKind_OpenSSL:
        return std::make_unique<TRLCryptOpenSSL>(svName);
    default:
        // Nothing remembered, or the multi-buffer engine, which is measured again each time.
        return SelectCryptEngine(svName, k_candidates);
    }
}
