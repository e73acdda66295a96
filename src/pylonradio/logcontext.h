#pragma once

// A named stretch of the firmware update in the log: every line inside it carries "[name] "
// after the prefixes of the stretches around it, and its end says how long it took.

#include <string>

namespace pylonradio {

class CHTCDezeDozuClient;

class CLogContext {
public:
    CLogContext(CHTCDezeDozuClient& client, const std::string& sName);
    ~CLogContext();
    CLogContext(const CLogContext&) = delete;
    CLogContext& operator=(const CLogContext&) = delete;

private:
    CHTCDezeDozuClient& m_client;
    std::string m_sPrefix;
    /// Seconds on the monotonic clock.
    float m_flStart;
};

} // namespace pylonradio
