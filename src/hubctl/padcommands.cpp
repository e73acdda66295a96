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
constexpr std::array<const char*, 6> k_axisNames = {"joystick_left_x",  "joystick_left_y",
                                                    "joystick_right_x", "joystick_right_y",
                                                    "trigger_left",     "trigger_right"};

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

/// The request as the mailbox wants it, or null when the words do not make one.
Json::Value BuildRequest(const std::vector<std::string>& words) {
    const std::string& sVerb = words[0];
    const auto Pad = [&](Json::Value request) {
        const std::optional<int> nPad =
            words.size() > 1 ? ParseNumber<int>(words[1]) : std::nullopt;
        if (!nPad)
            return Json::Value();
        request["pad"] = *nPad;
        return request;
    };
    Json::Value request;
    if (sVerb == "attach" && (words.size() == 1 || words.size() == 2 || words.size() == 4)) {
        request["type"] = "attach";
        request["name"] = words.size() > 1 ? words[1] : "Virtual pad";
        if (words.size() == 4) {
            const auto usVendor = ParseNumber<uint16_t>(words[2], 16);
            const auto usProduct = ParseNumber<uint16_t>(words[3], 16);
            if (!usVendor || !usProduct)
                return {};
            request["vendor"] = *usVendor;
            request["product"] = *usProduct;
        }
        return request;
    }
    if (sVerb == "detach" && words.size() == 2) {
        request["type"] = "detach";
        return Pad(request);
    }
    if ((sVerb == "press" || sVerb == "release") && words.size() == 3) {
        const std::optional<int> nButton = FindControl(k_buttonNames, words[2]);
        if (!nButton)
            return {};
        request["type"] = "button";
        request["button"] = *nButton;
        request["down"] = sVerb == "press";
        return Pad(request);
    }
    if (sVerb == "axis" && words.size() == 4) {
        const std::optional<int> nAxis = FindControl(k_axisNames, words[2]);
        const std::optional<int16_t> nValue = ParseNumber<int16_t>(words[3]);
        if (!nAxis || !nValue)
            return {};
        request["type"] = "axis";
        request["axis"] = *nAxis;
        request["value"] = *nValue;
        return Pad(request);
    }
    return {};
}

} // namespace

Outcome RunPadCommand(const Options_t& options) {
    const Json::Value request =
        options.padCommand.empty() ? Json::Value() : BuildRequest(options.padCommand);
    if (request.isNull())
        return Usage();
    InitInterfaceContext(
        [](const char* pchVersion) { return VR_GetGenericInterface(pchVersion, nullptr); }, false);
    CVRReplyMailbox mailbox;
    if (mailbox.Register("hubctl.pads") != VRMailboxError_None) {
        fprintf(stderr, "No mailbox for the pads.\n");
        return 1;
    }
    const std::string sType = JsonGetString(request, "type");
    Json::Value reply;
    const EVRMailboxError eError =
        mailbox.SendAndWaitForReply(k_pchPadsMailbox, request, sType, reply, k_flReplySeconds);
    mailbox.Unregister();
    ClearInterfaceContext();
    if (eError != VRMailboxError_None) {
        fprintf(stderr, "The virtual pads did not answer: is driver_sdlpads.enable set?\n");
        return 1;
    }
    if (const std::string sFailure = JsonGetString(reply, "error"); !sFailure.empty()) {
        fprintf(stderr, "%s failed: %s\n", sType.c_str(), sFailure.c_str());
        return 1;
    }
    if (sType == "attach")
        printf("pad %d guid %s\n", JsonGetInt32(reply, "pad"),
               JsonGetString(reply, "guid").c_str());
    return 0;
}
