/*
 * Adds a name to the client's log prefix on construction and takes it off again on destruction, so
 * contexts have to end in the reverse order of their start.
 */
#include "pylonradio/logcontext.h"

#include "pylonradio/htcdezedozuclient.h"

#include "vrcore/timer.h"

namespace pylonradio {

CLogContext::CLogContext(CHTCDezeDozuClient& client, const std::string& sName)
    : m_client(client), m_sPrefix("[" + sName + "] "),
      m_flStart(static_cast<float>(GetSecondsSinceStart())) {
    m_client.SetLogPrefix(m_client.GetLogPrefix() + m_sPrefix);
    m_client.LogMessage(0, "=> Entering Context\n");
}

CLogContext::~CLogContext() {
    m_client.LogMessage(0, "<= Exiting Context: (%.2f seconds)\n",
                        static_cast<float>(GetSecondsSinceStart()) - m_flStart);
    const std::string sPrefix = m_client.GetLogPrefix();
    if (sPrefix.empty())
        return;
    const size_t unAt = sPrefix.rfind(m_sPrefix);
    // The last match is the innermost context: "[DFU] [DFU Post] " becomes "[DFU] " again.
    m_client.SetLogPrefix(unAt == std::string::npos ? std::string() : sPrefix.substr(0, unAt));
}

} // namespace pylonradio
