// The streaming session's key text, which reaches the headset in the connection string: decoded
// from base64url into an output of the room that the first byte gives, set as an engine's key,
// and taken by a link in each mode, both as a key text in its buffer and as the bare bytes of the
// input, which need not hold a terminator.

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/tethradatagrams.h"

#include "tethra/driver_tethra/link/base64url.h"
#include "tethra/driver_tethra/link/trlcryptsoft.h"
#include "tethra/driver_tethra/link/trldatalink.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class CNoOwner final : public ITRLLinkOwner {
public:
    bool IsServerSide() const override { return true; }
    void OnMessage(const TRLRecord_t&, TRLDataLink&) override {}
};

/// The key handling of a link, without a transport.
class CKeyOnlyLink final : public TRLDataLink {
public:
    explicit CKeyOnlyLink(ITRLLinkOwner& owner) : TRLDataLink(owner, true) {}
    std::string GetStatusText() const override { return {}; }
    void Shutdown() override {}
    bool SendRecord(const TRLRecord_t&, bool) override { return false; }
};

/// A decoded text encodes to what decodes to the same bytes.
void CheckDecode(std::string_view svText, size_t unRoom) {
    std::vector<std::byte> output(unRoom, std::byte{0x55});
    const int nDecoded = Base64UrlDecode(svText, output);
    if (nDecoded < 0)
        return;
    if (static_cast<size_t>(nDecoded) + 3 > unRoom || output[nDecoded] != std::byte{0})
        std::abort();
    const auto bytes = std::span(output).first(static_cast<size_t>(nDecoded));
    std::vector<char> text((bytes.size() + 2) / 3 * 4 + 2);
    const int nCharacters = Base64UrlEncode(bytes, text);
    if (nCharacters < 0 || static_cast<size_t>(nCharacters) + 2 > text.size())
        std::abort();
    std::vector<std::byte> again(bytes.size() + 3);
    if (Base64UrlDecode(std::string_view(text.data(), static_cast<size_t>(nCharacters)), again) !=
            nDecoded ||
        std::memcmp(again.data(), bytes.data(), bytes.size()) != 0)
        std::abort();
}

/// A key that was set encrypts a block and decrypts it back.
void CheckKey(std::string_view svText) {
    TRLCryptSoft engine("TethraFuzz");
    if (SetKeyFromText(engine, svText) != 0)
        return;
    std::array<std::byte, TRLCrypt::k_unBlockSize * 2> block{};
    const auto nSize = static_cast<int32_t>(block.size());
    if (engine.Encrypt(block.data(), nSize, nSize) != nSize ||
        engine.Decrypt(block.data(), nSize, nSize) != nSize ||
        block != std::array<std::byte, TRLCrypt::k_unBlockSize * 2>{})
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    if (unSize == 0)
        return 0;
    static CNoOwner s_owner;
    static auto* s_pLink = new CKeyOnlyLink(s_owner);

    const std::string_view svText = fuzz::AsText(pData + 1, unSize - 1);
    CheckDecode(svText, pData[0] % 80);
    CheckKey(svText);

    // Exactly the input's bytes, so that a read past their end shows.
    const std::vector<char> bare(svText.begin(), svText.end());
    const TRLKeyText keyText = TRLKeyText::FromKeyPart(svText);
    for (const ETRLTransportMode eMode :
         {TRLTransportMode_Open, TRLTransportMode_Mid0, TRLTransportMode_Aes0}) {
        s_pLink->InitCrypt(keyText.Buffer(), keyText.Length(), eMode);
        s_pLink->InitCrypt(bare, bare.size(), eMode);
    }
    return 0;
}
