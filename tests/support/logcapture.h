#pragma once

#include "vrcore/logdispatcher.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace support {

/// Keeps what this process logs, from any thread. A test that uses it links vrcore.
class CLogCapture {
public:
    CLogCapture() {
        m_listener.SetCallback([pLines = m_pLines.get()](ELogLevel, const char* pchLine, void*) {
            const std::scoped_lock lock(pLines->mutex);
            pLines->sText += pchLine;
        });
    }

    std::string Text() const {
        const std::scoped_lock lock(m_pLines->mutex);
        return m_pLines->sText;
    }

    bool Contains(std::string_view svText) const {
        return Text().find(svText) != std::string::npos;
    }

    /// How often the text was logged.
    size_t Count(std::string_view svText) const {
        const std::string sText = Text();
        size_t unCount = 0;
        for (size_t i = sText.find(svText); i != std::string::npos; i = sText.find(svText, i + 1))
            ++unCount;
        return unCount;
    }

private:
    struct Lines_t {
        std::mutex mutex;
        std::string sText;
    };

    // On the heap: the thread sanitizer forgets a mutex only when its memory is freed, and would
    // take a later mutex at the same place on the stack for this one, with its order of locks.
    const std::unique_ptr<Lines_t> m_pLines = std::make_unique<Lines_t>();
    CLogListenerRegistration m_listener;
};

} // namespace support
