/*
 * Keeps a list with one message of each kind and sends it from the front, until it is empty or a
 * send fails internally. Send and Flush share that loop and hold the lock throughout it.
 */
#include "scenemixer/context/systemlayeroutbox.h"

#include "vrcore/json.h"
#include "vrcore/log.h"

#include <algorithm>
#include <utility>

using namespace vr;

std::string CSystemLayerOutbox::GetKind(const Json::Value& message) {
    std::string sKind = JsonGetString(message, "type");
    // Fades of different types must not replace each other, so the type joins the kind: "fade"
    // with fade_type 2 becomes "fade/2".
    if (const Json::Value& fadeType = JsonMember(message, "fade_type"); !fadeType.isNull())
        sKind += "/" + Json_ToCompactString(fadeType);
    return sKind;
}

void CSystemLayerOutbox::Send(Json::Value message) {
    const std::scoped_lock lock(m_mutex);
    std::string sKind = GetKind(message);
    // The new message goes to the back and does not take the old one's place: A, B and then a new
    // A leaves B, A.
    std::erase_if(m_kept, [&](const Kept_t& kept) { return kept.sKind == sKind; });
    m_kept.push_back({std::move(sKind), std::move(message)});
    SendKept();
}

void CSystemLayerOutbox::Flush() {
    const std::scoped_lock lock(m_mutex);
    SendKept();
}

void CSystemLayerOutbox::SendKept() {
    while (!m_kept.empty()) {
        const Kept_t& kept = m_kept.front();
        const EVRMailboxError eError = m_mailbox.SendJsonMessage(m_sDestination, kept.message);
        // Any other error is the server's answer, which a second try would not change.
        if (eError == VRMailboxError_InternalFailure) {
            // Logged once for each run of failures; the next message that is taken resets it.
            if (!std::exchange(m_bLoggedFailure, true)) {
                LogInfo("The server did not take %s for %s; it is sent again later\n",
                        kept.sKind.c_str(), m_sDestination.c_str());
            }
            // Stopping here keeps this message at the front, with the later ones behind it in
            // order.
            return;
        }
        if (eError != VRMailboxError_None) {
            LogWithLevel(LogLevel_Warning, "The server refused %s for %s (error:%d)\n",
                         kept.sKind.c_str(), m_sDestination.c_str(), eError);
        } else if (std::exchange(m_bLoggedFailure, false)) {
            LogInfo("The server takes messages for %s again\n", m_sDestination.c_str());
        }
        // Removes a refused message as well as a taken one. It ends the life of kept, so it has to
        // come last.
        m_kept.erase(m_kept.begin());
    }
}
