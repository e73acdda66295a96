/*
 * Waits for the system layer of a newly started compositor to answer a question sent to its
 * mailbox. HasNewSystemLayer drives it all from the caller's frame: a process id that differs from
 * the last one opens a wait if there is something to resend, later calls pump the mailbox and
 * repeat the question, and the first answer that counts closes the mailbox and returns true.
 */
#include "webshell/renderer/systemlayerwatch.h"

#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

namespace {

constexpr char k_pchWatchMailbox[] = "webshell_systemlayer_watch";
/// A question that went to the mailbox of a killed compositor, or to none, gets no answer: it is
/// asked again after this many frames of the page's 11 ms task.
constexpr uint32_t k_unFramesBetweenQuestions = 20;

} // namespace

bool CSystemLayerWatch::HasNewSystemLayer(uint32_t unCompositorPid, bool bHasSomethingToResend) {
    if (unCompositorPid != 0 && unCompositorPid != m_unCompositorPid) {
        m_unCompositorPid = unCompositorPid;
        if (bHasSomethingToResend)
            StartWaiting();
    }
    if (!m_mailbox.IsRegistered())
        return false;
    m_mailbox.PumpMessages();
    if (m_bAnswered) {
        m_mailbox.Unregister();
        return true;
    }
    if (--m_unFramesToNextQuestion == 0)
        Ask();
    return false;
}

void CSystemLayerWatch::StartWaiting() {
    if (!m_mailbox.IsRegistered()) {
        if (const vr::EVRMailboxError eError = m_mailbox.Register(k_pchWatchMailbox)) {
            LogInfo("Unable to watch for the compositor's system layer (error %d)\n", eError);
            return;
        }
    }
    m_bAnswered = false;
    // Ids grow through all waits, so a late answer can be told apart: if the last wait ended with
    // question 3, this one starts at 4, and an answer to 3 is ignored while one to 4 or 5 ends the
    // wait.
    m_nFirstQuestion = m_nLastQuestion + 1;
    m_mailbox.RegisterHandler("request_handlers_response", [this](const Json::Value& answer) {
        if (JsonGetInt32(answer, "message_id") >= m_nFirstQuestion)
            m_bAnswered = true;
    });
    Ask();
}

void CSystemLayerWatch::Ask() {
    m_unFramesToNextQuestion = k_unFramesBetweenQuestions;
    Json::Value question;
    question["type"] = "request_handlers";
    question["returnAddress"] = m_mailbox.GetName();
    question["message_id"] = ++m_nLastQuestion;
    m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, question);
}
