#pragma once

#include "vrcore/logdispatcher.h"

#include <mutex>
#include <string>
#include <string_view>

namespace support {

/// Keeps what this process logs, from any thread. A test that uses it links vrcore.
class CLogCapture {
public:
    CLogCapture() {
        m_listener.SetCallback([this](ELogLevel, const char* pchLine, void*) {
            const std::scoped_lock lock(m_mutex);
            m_sText += pchLine;
        });
    }

    std::string Text() const {
        const std::scoped_lock lock(m_mutex);
        return m_sText;
    }

    bool Contains(std::string_view svText) const {
        return Text().find(svText) != std::string::npos;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_sText;
    CLogListenerRegistration m_listener;
};

} // namespace support
