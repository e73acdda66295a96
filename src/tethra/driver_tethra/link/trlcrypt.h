#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

/// One packet protection engine: AES-128 in CBC mode under a key and an initialisation vector
/// fixed for the session. Each Encrypt and Decrypt restarts the chain from the stored vector, so
/// no state passes from one datagram to the next. Lengths are multiples of 16 (callers pad).
/// One thread at a time per engine.
class TRLCrypt {
public:
    static constexpr size_t k_unBlockSize = 16;
    static constexpr size_t k_unKeySize = 16;

    explicit TRLCrypt(std::string_view svName) : m_sName(svName) {}
    virtual ~TRLCrypt() = default;
    TRLCrypt(const TRLCrypt&) = delete;
    TRLCrypt& operator=(const TRLCrypt&) = delete;

    /// In place; returns nLength, or -1. unCapacity is the buffer's room.
    virtual int32_t Encrypt(std::byte* pBuffer, int32_t nLength, int32_t nCapacity) = 0;
    virtual int32_t Decrypt(std::byte* pBuffer, int32_t nLength, int32_t nCapacity) = 0;
    /// 0, or -1.
    virtual int32_t SetKey(std::span<const std::byte, k_unKeySize> iv,
                           std::span<const std::byte, k_unKeySize> key) = 0;

    /// From the kernel's random source; false when it gave less than asked.
    static bool GenerateRandom(std::span<std::byte> bytes);

    const std::string& Name() const { return m_sName; }
    bool IsInitialised() const { return m_bInitialised; }

protected:
    bool m_bInitialised = false;

private:
    std::string m_sName;
};

/// Which code does the AES work. The number is what the factory remembers for the process.
enum ETRLCryptKind : int32_t {
    TRLCryptKind_None = 0,
    TRLCryptKind_Soft = 1,
    TRLCryptKind_OpenSSL = 3,
    TRLCryptKind_IntelIpsec = 6,
};

/// Remembered kinds 1 and 3 give that engine at once. Otherwise every engine is measured, and the
/// fastest of those that pass the known-answer test wins and is remembered; null when none passes.
/// The link keys the engine with the session key; a measured one holds the test key until then.
std::unique_ptr<TRLCrypt> CreateCryptEngine(std::string_view svName);

/// svText is the key text behind its four-character mode tag: base64url of the vector, then the
/// key. -9 for fewer than 42 characters; -(decoded bytes) - 100 for fewer than 32 bytes; else
/// what SetKey returns.
int32_t SetKeyFromText(TRLCrypt& engine, std::string_view svText);

/// One engine that the factory may choose, in the order in which it measures them.
struct TRLCryptCandidate_t {
    ETRLCryptKind eKind;
    const char* pchPerfLine; ///< printf format of its figure's log line
    std::unique_ptr<TRLCrypt> (*pMake)(std::string_view svName);
};

/// The software, intel-ipsec-mb and OpenSSL engines.
std::span<const TRLCryptCandidate_t> GetCryptCandidates();

/// The selection over the given candidates, as CreateCryptEngine runs it over all of them.
std::unique_ptr<TRLCrypt> SelectCryptEngine(std::string_view svName,
                                            std::span<const TRLCryptCandidate_t> candidates);

/// Keys the engine with the test key and runs the known-answer test over 82 buffers of 1280
/// bytes. The engine's figure, or -1 when the test key could not be set. A failed test is logged
/// and reported through pbPassed.
float MeasureEngineThroughput(TRLCrypt& engine, bool* pbPassed = nullptr);

/// The factory's remembered kind, and a way to forget it.
ETRLCryptKind GetRememberedCryptKind();
void ForgetRememberedCryptKind();

/// The test key text: its vector and key give 0xEC as the first cipher byte of a zero block.
inline constexpr std::string_view k_svTRLTestKeyText =
    "cnIROidKvTWdz-bRAtRzjBri835r04UkYD7veW0HHYw=";
inline constexpr uint8_t k_unTRLTestKeyFirstCipherByte = 0xEC;
