/*
 * Fills buffers with random bytes, turns key text into an engine's vector and key, and measures an
 * engine while checking its answers. The measurement keys the engine through the same text decoder
 * as a session key. It then encrypts and decrypts a buffer in timed rounds and turns the elapsed
 * time into a figure.
 */
#include "tethra/driver_tethra/link/trlcrypt.h"

#include "tethra/driver_tethra/link/base64url.h"

#include "os/clock.h"
#include "vrcore/log.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

bool TRLCrypt::GenerateRandom(std::span<std::byte> bytes) {
    size_t unFilled = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // behind what is already filled. An empty span succeeds without a call.
    while (unFilled < bytes.size()) {
        const ssize_t nGot = getrandom(bytes.data() + unFilled, bytes.size() - unFilled, 0);
        if (nGot < 0 && errno == EINTR)
            continue;
        if (nGot <= 0) {
            LogInfo("TRLCrypt: the random source failed (errno %d)", errno);
            return false;
        }
        unFilled += static_cast<size_t>(nGot);
    }
    return true;
}

int32_t SetKeyFromText(TRLCrypt& engine, std::string_view svText) {
    constexpr size_t k_unMinimumCharacters = 42;
    constexpr int k_nNeededBytes = 2 * TRLCrypt::k_unKeySize;
    // Only a first check: 42 base64url characters carry 252 bits, which is 31 whole bytes, so the
    // decoded count below still decides.
    if (svText.size() < k_unMinimumCharacters)
        return -9;
    std::array<std::byte, 256> scratch{};
    const int nDecoded = Base64UrlDecode(svText, scratch);
    int32_t nResult;
    if (nDecoded < k_nNeededBytes) {
        // 31 decoded bytes give -31 - 100 = -131.
        nResult = -nDecoded - 100;
    } else {
        const std::span<const std::byte> bytes(scratch);
        nResult = engine.SetKey(bytes.subspan<0, TRLCrypt::k_unKeySize>(),
                                bytes.subspan<TRLCrypt::k_unKeySize, TRLCrypt::k_unKeySize>());
    }
    // The buffer may hold key bytes on either path. A plain memset of a local about to die could
    // be optimised away; this call is not.
    OPENSSL_cleanse(scratch.data(), scratch.size());
    return nResult;
}

namespace {

constexpr int32_t k_nTestBufferSize = 1280;
constexpr int32_t k_nTestBufferCapacity = 1312;
constexpr int k_nTestRounds = 82;

/// Runs one round of the known-answer test; false, logged, when the engine got it wrong.
bool TestRound(TRLCrypt& engine, int nFill) {
    std::array<std::byte, k_nTestBufferCapacity> reference{};
    std::array<std::byte, k_nTestBufferCapacity> work{};
    std::memset(reference.data(), nFill, k_nTestBufferSize);
    std::memcpy(work.data(), reference.data(), k_nTestBufferSize);

    // A failed check only clears the flag, so one round logs each check that fails.
    bool bPassed = true;
    if (engine.Encrypt(work.data(), k_nTestBufferSize, k_nTestBufferCapacity) !=
        k_nTestBufferSize) {
        LogInfo("Encryption mechanism failed encryption test.");
        bPassed = false;
    }
    // Catches an engine that reports success but leaves the buffer as it was.
    if (std::memcmp(work.data(), reference.data(), k_nTestBufferSize) == 0) {
        LogInfo("Encryption mechanism fialed to encode.");
        bPassed = false;
    }
    if (nFill == 0 && static_cast<uint8_t>(work[0]) != k_unTRLTestKeyFirstCipherByte) {
        LogInfo("Encryption not giving expected result %x", static_cast<unsigned>(work[0]));
        bPassed = false;
    }
    if (engine.Decrypt(work.data(), k_nTestBufferSize, k_nTestBufferCapacity) !=
        k_nTestBufferSize) {
        LogInfo("Encryption mechanism failed encryption test.");
        bPassed = false;
    }
    if (std::memcmp(work.data(), reference.data(), k_nTestBufferSize) != 0) {
        LogInfo("Encryption mechanism fialed to decode.");
        bPassed = false;
    }
    return bPassed;
}

uint64_t Microseconds() {
    return static_cast<uint64_t>(os::GetTicks() / 1000);
}

} // namespace

float MeasureEngineThroughput(TRLCrypt& engine, bool* pbPassed) {
    // Set first, so that the early return below also reports a failure.
    if (pbPassed)
        *pbPassed = false;
    if (SetKeyFromText(engine, k_svTRLTestKeyText) != 0)
        return -1.0f;
    bool bPassed = true;
    const uint64_t unStart = Microseconds();
    // TestRound stands before the &&, so the remaining rounds still run after a failure and the
    // time covers all 82.
    for (int nFill = 0; nFill < k_nTestRounds; ++nFill)
        bPassed = TestRound(engine, nFill) && bPassed;
    // 82 rounds of 1280 bytes both ways: 100000 / µs reads as about MByte/s.
    const uint64_t unElapsed = std::max<uint64_t>(Microseconds() - unStart, 1);
    if (pbPassed)
        *pbPassed = bPassed;
    return static_cast<float>(100000.0 / static_cast<double>(unElapsed));
}
