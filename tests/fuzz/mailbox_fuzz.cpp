// Mailbox traffic as processes make it: names and texts come from other programs. Each line of the
// input is one step, "<op><slot> <argument> <text>": R registers the slot's mailbox under the
// name, U unregisters it, S sends the text to the name from the slot, P pumps the slot's mailbox,
// W asks to be told when the name has a mailbox, L makes the slot a listener for unhandled mail.
// Every mailbox answers "echo", and forwards "pass" to the group "relay".

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/serverinterfaces.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/mailbox/vrmailboxserver.h"

#include <json/value.h>

#include <array>
#include <memory>

namespace {

constexpr size_t k_unSlots = 4;
constexpr size_t k_unMaxSteps = 256;

struct Mailboxes_t : fuzz::CServerInterfaces {
    Mailboxes_t() { Offer(vr::IVRMailbox_Version, static_cast<vr::IVRMailbox*>(&server)); }

    CVRMailboxServer server{m_pathManager};
};

void RegisterHandlers(CVRMailbox& mailbox) {
    mailbox.RegisterHandler(
        "echo", [&mailbox](const Json::Value& message) { mailbox.SendReply(message, message); });
    mailbox.RegisterForward("pass", "relay");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    static auto* s_pMailboxes = new Mailboxes_t();
    CVRMailboxServer& server = s_pMailboxes->server;
    std::array<std::unique_ptr<CVRMailbox>, k_unSlots> slots;
    for (auto& pSlot : slots)
        pSlot = std::make_unique<CVRMailbox>();

    const auto lines = fuzz::SplitInput(fuzz::AsText(pData, unSize), "\n");
    for (size_t i = 0; i < lines.size() && i < k_unMaxSteps; ++i) {
        const std::string_view svLine = lines[i];
        if (svLine.size() < 2)
            continue;
        CVRMailbox& mailbox = *slots[static_cast<uint8_t>(svLine[1]) % k_unSlots];
        const auto words = fuzz::SplitInput(svLine.substr(2), " ");
        const std::string sName(words.size() > 1 ? words[1] : "");
        const std::string sText(words.size() > 2 ? svLine.substr(words[2].data() - svLine.data())
                                                 : "");
        switch (svLine[0]) {
        case 'R':
            if (mailbox.Register(sName) == vr::VRMailboxError_None)
                RegisterHandlers(mailbox);
            break;
        case 'U':
            mailbox.Unregister();
            break;
        case 'S':
            mailbox.SendMessage(sName, sText);
            break;
        case 'P':
            mailbox.PumpMessages();
            break;
        case 'W':
            server.RequestRegistrationNotification(sName, mailbox.GetName(), 1);
            break;
        case 'L':
            server.AddUnhandledMessageListener(mailbox.GetName());
            break;
        }
    }
    for (auto& pSlot : slots)
        pSlot->Unregister();
    return 0;
}
