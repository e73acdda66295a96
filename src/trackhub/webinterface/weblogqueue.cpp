/*
 * Turns clients' log lines into JSON messages and holds them in a bounded queue until a consumer
 * takes the whole batch under the same lock that guards adding.
 */
#include "trackhub/webinterface/weblogqueue.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "vrcore/log.h"

namespace {

const char* GetWebLevelName(uint32_t unLevel) {
    return unLevel <= LogLevel_Error ? "error" : unLevel == LogLevel_Warning ? "warning" : "";
}

} // namespace

void CWebLogQueue::Add(const CVRMsg_LogMessageToServer& line) {
    Json::Value message;
    message["sType"] = "logmessage";
    message["sLogName"] = line.log_name();
    message["nTimestamp"] = line.timestamp();
    message["sLogLevel"] = GetWebLevelName(line.level());
    message["sMessage"] = line.message();

    // Taken only now, so that building the JSON holds up no other thread.
    const std::scoped_lock lock(m_mutex);
    if (m_messages.size() == k_unCapacity)
        m_messages.pop_front();
    // The id stays beside the message, not in it, for the consumer to pick consoles by.
    m_messages.emplace_back(line.connection_id(), std::move(message));
}

std::vector<std::pair<uint64_t, Json::Value>> CWebLogQueue::TakeAll() {
    const std::scoped_lock lock(m_mutex);
    std::vector<std::pair<uint64_t, Json::Value>> taken(std::make_move_iterator(m_messages.begin()),
                                                        std::make_move_iterator(m_messages.end()));
    // Moving leaves emptied entries behind, which the next call would otherwise return.
    m_messages.clear();
    return taken;
}
