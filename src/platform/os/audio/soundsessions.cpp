/*
 * Listens for new sink inputs on the PulseAudio server, hands each one's index and process id to a
 * callback, and sets the volume that the callback returns. New-stream events, the list fetched at
 * the start and the one InspectAll asks for all end in OnInfo, on the main loop's thread. The
 * context may be used only under the loop's lock or on that thread: Start and InspectAll take the
 * lock, while Inspect runs inside a loop callback that has it already.
 */
#include "os/audio/soundsessions.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace os {
namespace {

// Gives 0 for a stream without the property, and for text that does not begin with a number.
uint32_t ReadProcessId(const pa_proplist* pProperties) {
    const char* pchPid = pa_proplist_gets(pProperties, PA_PROP_APPLICATION_PROCESS_ID);
    return pchPid ? static_cast<uint32_t>(std::strtoul(pchPid, nullptr, 10)) : 0;
}

void WakeWaiters(pa_context*, void* pLoop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(pLoop), 0);
}

} // namespace

std::unique_ptr<CSoundSessionWatcher>
CSoundSessionWatcher::Start(const char* pchClientName, OnSessionCreated_t onSessionCreated) {
    std::unique_ptr<CSoundSessionWatcher> pWatcher(new CSoundSessionWatcher);
    pWatcher->m_onSessionCreated = std::move(onSessionCreated);
    pWatcher->m_pLoop = pa_threaded_mainloop_new();
    // An early return leaves the cleanup to the destructor, which copes with a null loop or
    // context.
    if (!pWatcher->m_pLoop || pa_threaded_mainloop_start(pWatcher->m_pLoop) < 0)
        return nullptr;
    pa_threaded_mainloop_lock(pWatcher->m_pLoop);
    const bool bOpen = pWatcher->Open(pchClientName);
    pa_threaded_mainloop_unlock(pWatcher->m_pLoop);
    return bOpen ? std::move(pWatcher) : nullptr;
}

CSoundSessionWatcher::~CSoundSessionWatcher() {
    if (!m_pLoop)
        return;
    // Disconnecting needs the lock, as the loop's thread still runs. Stopping must come after the
    // unlock: it joins that thread, which may itself be waiting for the lock.
    if (m_pContext) {
        pa_threaded_mainloop_lock(m_pLoop);
        pa_context_set_subscribe_callback(m_pContext, nullptr, nullptr);
        pa_context_disconnect(m_pContext);
        pa_threaded_mainloop_unlock(m_pLoop);
    }
    // Joins the loop's thread: no callback runs after this.
    pa_threaded_mainloop_stop(m_pLoop);
    if (m_pContext)
        pa_context_unref(m_pContext);
    pa_threaded_mainloop_free(m_pLoop);
}

bool CSoundSessionWatcher::Open(const char* pchClientName) {
    m_pContext = pa_context_new(pa_threaded_mainloop_get_api(m_pLoop), pchClientName);
    if (!m_pContext)
        return false;
    pa_context_set_state_callback(m_pContext, WakeWaiters, m_pLoop);
    if (pa_context_connect(m_pContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    pa_context_state_t eState;
    // The wait gives up the lock while it sleeps, so the loop's thread can move the connection on
    // and WakeWaiters can end the wait. A failed or terminated context is no longer good, which
    // ends the loop as well.
    while ((eState = pa_context_get_state(m_pContext)) != PA_CONTEXT_READY &&
           PA_CONTEXT_IS_GOOD(eState))
        pa_threaded_mainloop_wait(m_pLoop);
    if (eState != PA_CONTEXT_READY)
        return false;

    const auto onEvent = [](pa_context*, pa_subscription_event_type_t eType, uint32_t unIndex,
                            void* pThis) {
        if ((eType & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT &&
            (eType & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW)
            static_cast<CSoundSessionWatcher*>(pThis)->Inspect(unIndex);
    };
    // Subscribing goes before listing, so a stream that starts between the two is not missed,
    // though it can then reach the callback twice.
    pa_context_set_subscribe_callback(m_pContext, onEvent, this);
    pa_operation* pSubscribe =
        pa_context_subscribe(m_pContext, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr);
    pa_operation* pList = pa_context_get_sink_input_info_list(m_pContext, OnInfo, this);
    for (pa_operation* pOperation : {pSubscribe, pList}) {
        if (!pOperation)
            return false;
        // Drops only this reference; the request goes on, and its replies arrive once Start has
        // released the lock.
        pa_operation_unref(pOperation);
    }
    return true;
}

void CSoundSessionWatcher::InspectAll() {
    // PulseAudio forbids taking this lock on the loop's own thread, which is why the callback must
    // not call this.
    pa_threaded_mainloop_lock(m_pLoop);
    if (pa_operation* pOperation = pa_context_get_sink_input_info_list(m_pContext, OnInfo, this))
        pa_operation_unref(pOperation);
    pa_threaded_mainloop_unlock(m_pLoop);
}

void CSoundSessionWatcher::Inspect(uint32_t unIndex) {
    if (pa_operation* pOperation =
            pa_context_get_sink_input_info(m_pContext, unIndex, OnInfo, this))
        pa_operation_unref(pOperation);
}

void CSoundSessionWatcher::OnInfo(pa_context* pContext, const pa_sink_input_info* pInfo, int,
                                  void* pThis) {
    // A null pInfo marks the end of a list or a failed query, such as for a stream that has
    // already ended.
    if (!pInfo)
        return;
    auto& watcher = *static_cast<CSoundSessionWatcher*>(pThis);
    const std::optional<float> volume = watcher.m_onSessionCreated(
        {.unIndex = pInfo->index, .unProcessId = ReadProcessId(pInfo->proplist)});
    // NaN would pass through the clamp, and lround has no defined result for it.
    if (!volume || std::isnan(*volume))
        return;
    pa_cvolume channels{};
    // Sets all channels to one level. A volume of 0.5 becomes 32768, half of PA_VOLUME_NORM
    // (65536), and 1.5 is clamped to 65536, so nothing is amplified.
    pa_cvolume_set(
        &channels, pInfo->volume.channels ? pInfo->volume.channels : 1,
        static_cast<pa_volume_t>(std::lround(std::clamp(*volume, 0.0f, 1.0f) * PA_VOLUME_NORM)));
    if (pa_operation* pOperation =
            pa_context_set_sink_input_volume(pContext, pInfo->index, &channels, nullptr, nullptr))
        pa_operation_unref(pOperation);
}

} // namespace os
