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

    const std::scoped_lock lock(m_mutex);
    if (m_messages.size() == k_unCapacity)
        m_messages.pop_front();
    m_messages.emplace_back(line.connection_id(), std::move(message));
}

std::vector<Json::Value> CWebLogQueue::Take(uint64_t ulConnectionId) {
    const auto IsWanted = [=](const auto& entry) { return entry.first == ulConnectionId; };
    std::vector<Json::Value> taken;
    const std::scoped_lock lock(m_mutex);
    for (auto& entry : m_messages) {
        if (IsWanted(entry))
            taken.push_back(std::move(entry.second));
    }
    std::erase_if(m_messages, IsWanted);
    return taken;
}
