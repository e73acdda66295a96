#pragma once

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class CVRMsg_LogMessageToServer;

/// Clients' log lines on their way to the web sockets that asked for them. For any thread.
class CWebLogQueue {
public:
    /// Beyond this many, the oldest lines are dropped.
    static constexpr size_t k_unCapacity = 1000;

    void Add(const CVRMsg_LogMessageToServer& line);

    /// The "logmessage" messages that wait, oldest first, each with its console's connection id:
    /// 0 is every console.
    std::vector<std::pair<uint64_t, Json::Value>> TakeAll();

private:
    std::mutex m_mutex;
    std::deque<std::pair<uint64_t, Json::Value>> m_messages;
};
