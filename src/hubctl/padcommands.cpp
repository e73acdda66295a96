/*
 * Turns the words after --pad into one JSON request, sends it to the mailbox of the virtual pads
 * and prints the outcome. BuildRequest checks the words first, so a mistyped command is refused
 * with a reason and the usage text before the interface context is set up. RunPadCommand then
 * registers a mailbox of its own, because the answer comes back as a message, and waits for it.
 * Every path returns an exit code, so a pad command ends the run.
 */
#include "hubctl/padcommands.h"

#include "hubctl/connection.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <span>

using namespace vr;

namespace {

constexpr char k_pchPadsMailbox[] = "sim/gamepads";
/// The pads answer on the server's frame, which runs late while the server starts: a request
/// answered after its time-out would still have been carried out.
constexpr double k_flReplySeconds = 10;

/// SDL's game-controller order, under the names of the pad's inputs.
constexpr std::array<const char*, 15> k_buttonNames = {"a",
                                                       "b",
                                                       "x",
                                                       "y",
                                                       "back",
                                                       "guide",
                                                       "start",
                                                       "joystick_left",
                                                       "joystick_right",
                                                       "shoulder_left",
                                                       "shoulder_right",
                                                       "dpad_up",
                                                       "dpad_down",
                                                       "dpad_left",
                                                       "dpad_right"};
// The position in this table is the axis number sent in the request, so the order matters as much
// as the names: "trigger_left" is sent as 4.
constexpr std::array<const char*, 6> k_axisNames = {"joystick_left_x",  "joystick_left_y",
                                                    "joystick_right_x", "joystick_right_y",
                                                    "trigger_left",     "trigger_right"};

// Accepts the text only if all of it is one number that fits T. from_chars skips no spaces and
// takes no plus sign or 0x prefix, and it stops at the first character it cannot use, so the end
// pointer has to be checked: "12x" would otherwise pass as 12. Empty text and values out of range
// come back as an error code.
template <typename T>
std::optional<T> ParseNumber(const std::string& sText, int nBase = 10) {
    T value{};
    const auto result = std::from_chars(sText.data(), sText.data() + sText.size(), value, nBase);
    if (result.ec != std::errc() || result.ptr != sText.data() + sText.size())
        return std::nullopt;
    return value;
}

/// A control by its name or its number in SDL's order.
std::optional<int> FindControl(std::span<const char* const> names, const std::string& sText) {
    // The table is in lower case, so lowering the input makes names match in any case: "Y" and "3"
    // both give button 3. With 15 buttons, the number 15 is already out of range.
    const auto found = std::ranges::find(names, StringToLower(sText));
    if (found != names.end())
        return static_cast<int>(std::distance(names.begin(), found));
    const std::optional<int> nNumber = ParseNumber<int>(sText);
    return nNumber && *nNumber >= 0 && *nNumber < static_cast<int>(names.size()) ? nNumber
                                                                                 : std::nullopt;
}

Outcome Usage() {
    fprintf(stderr,
            "Usage: hubctl --pad attach [NAME [VENDOR PRODUCT]]\n"
            "       hubctl --pad press|release PAD BUTTON\n"
            "       hubctl --pad axis PAD AXIS VALUE\n"
            "       hubctl --pad detach PAD\n"
            "Buttons: %s\nAxes: %s\n",
            JoinStrings(std::vector<std::string>(k_buttonNames.begin(), k_buttonNames.end()), ", ")
                .c_str(),
            JoinStrings(std::vector<std::string>(k_axisNames.begin(), k_axisNames.end()), ", ")
                .c_str());
    return 1;
}

/// The request as the mailbox wants it, or why the words do not make one.
struct PadRequest_t {
    // Stays null when the words were refused, which is how RunPadCommand tells the two cases
    // apart; sWhy is filled only then.
    Json::Value request;
    std::string sWhy;
};

PadRequest_t Refused(std::string sWhy) {
    return {Json::Value(), std::move(sWhy)};
}

/// The numbers of words that may follow a verb, one bit for each.
constexpr uint32_t WordCounts(std::initializer_list<size_t> counts) {
    // Zero, one or three words give 1 + 2 + 8 = 11. A mask can leave out a count in the middle,
    // which a minimum and a maximum could not: attach takes a vendor only together with a product.
    uint32_t unMask = 0;
    for (const size_t count : counts)
        unMask |= 1u << count;
    return unMask;
}

struct PadVerb_t {
    const char* pchVerb;
    uint32_t unWordCounts;
};
constexpr std::array<PadVerb_t, 5> k_verbs = {{
    {"attach", WordCounts({0, 1, 3})},
    {"press", WordCounts({2})},
    {"release", WordCounts({2})},
    {"axis", WordCounts({3})},
    {"detach", WordCounts({1})},
}};

// The checks run from the verb to the number of words to the words themselves. Once the count has
// passed, the indexing below needs no more size checks, except for attach, whose words are
// optional.
PadRequest_t BuildRequest(const std::vector<std::string>& words) {
    if (words.empty())
        return Refused("no pad request given");
    const std::string& sVerb = words[0];
    const auto verb = std::ranges::find_if(
        k_verbs, [&](const PadVerb_t& candidate) { return sVerb == candidate.pchVerb; });
    if (verb == k_verbs.end())
        return Refused("no pad request '" + sVerb + "'");
    // The verb itself is not counted, hence the minus one. The test against 32 comes first because
    // it keeps the shift at 31 or less, within the 32 bits of the mask.
    if (words.size() > 32 || (verb->unWordCounts & (1u << (words.size() - 1))) == 0)
        return Refused("wrong number of words after '" + sVerb + "'");

    Json::Value request;
    if (sVerb == "attach") {
        request["type"] = "attach";
        request["name"] = words.size() > 1 ? words[1] : "Virtual pad";
        if (words.size() == 4) {
            // Read in base 16 without a prefix: "1a2b" becomes 6699, and a value above ffff does
            // not fit uint16_t and is refused.
            const auto usVendor = ParseNumber<uint16_t>(words[2], 16);
            const auto usProduct = ParseNumber<uint16_t>(words[3], 16);
            if (!usVendor || !usProduct)
                return Refused("no USB ids '" + words[2] + " " + words[3] +
                               "': four hexadecimal digits each");
            request["vendor"] = *usVendor;
            request["product"] = *usProduct;
        }
        return {request, {}};
    }
    const std::optional<int> nPad = ParseNumber<int>(words[1]);
    if (!nPad)
        return Refused("no pad '" + words[1] + "': a pad is the number that attach printed");
    request["pad"] = *nPad;
    if (sVerb == "detach") {
        request["type"] = "detach";
    } else if (sVerb == "axis") {
        const std::optional<int> nAxis = FindControl(k_axisNames, words[2]);
        if (!nAxis)
            return Refused("no axis '" + words[2] + "'");
        // int16_t gives the range check for free: "32767" passes, and "32768" is refused as out of
        // range.
        const std::optional<int16_t> nValue = ParseNumber<int16_t>(words[3]);
        if (!nValue)
            return Refused("no axis value '" + words[3] + "': from -32768 to 32767");
        request["type"] = "axis";
        request["axis"] = *nAxis;
        request["value"] = *nValue;
    } else {
        // Press and release share this branch and the request type "button"; only the value of
        // "down" differs.
        const std::optional<int> nButton = FindControl(k_buttonNames, words[2]);
        if (!nButton)
            return Refused("no button '" + words[2] + "'");
        request["type"] = "button";
        request["button"] = *nButton;
        request["down"] = sVerb == "press";
    }
    return {request, {}};
}

} // namespace

Outcome RunPadCommand(const Options_t& options) {
    const auto [request, sWhy] = BuildRequest(options.padCommand);
    if (request.isNull()) {
        fprintf(stderr, "hubctl --pad: %s.\n", sWhy.c_str());
        return Usage();
    }
    // The mailbox below is used between this call and ClearInterfaceContext, so the context has to
    // be set up first.
    InitInterfaceContext(
        [](const char* pchVersion) { return VR_GetGenericInterface(pchVersion, nullptr); }, false);
    CVRReplyMailbox mailbox;
    if (mailbox.Register("hubctl.pads") != VRMailboxError_None) {
        fprintf(stderr, "No mailbox for the pads.\n");
        return 1;
    }
    // This is the request's type, not the verb typed, so a failed press is reported below as
    // "button failed".
    const std::string sType = JsonGetString(request, "type");
    Json::Value reply;
    const EVRMailboxError eError =
        mailbox.SendAndWaitForReply(k_pchPadsMailbox, request, sType, reply, k_flReplySeconds);
    // By now the answer is held in reply, so the mailbox and then the context can go before the
    // result is looked at, whether or not an answer came.
    mailbox.Unregister();
    ClearInterfaceContext();
    if (eError != VRMailboxError_None) {
        fprintf(stderr, "The virtual pads did not answer: is driver_sdlpads.enable set?\n");
        return 1;
    }
    // An answer that arrived can still carry a refusal. An empty or absent "error" counts as
    // success.
    if (const std::string sFailure = JsonGetString(reply, "error"); !sFailure.empty()) {
        fprintf(stderr, "%s failed: %s\n", sType.c_str(), sFailure.c_str());
        return 1;
    }
    if (sType == "attach")
        printf("pad %d guid %s\n", JsonGetInt32(reply, "pad"),
               JsonGetString(reply, "guid").c_str());
    return 0;
}
