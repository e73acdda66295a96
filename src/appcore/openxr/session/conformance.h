#pragma once

#include "outside/openxr.h"

#include <json/value.h>

#include <memory>
#include <mutex>

class CVRReplyMailbox;

/// A session's line to the conformance driver, through which a test suite plays the user. It is
/// opened by the first request.
class CConformanceLink {
public:
    CConformanceLink();
    ~CConformanceLink();

    /// Gives the driver's result.
    XrResult ForwardRequestToServer(const Json::Value& request);

    /// Has the driver take back what it was asked for, if it was asked anything.
    void OnSessionDestroyed();

private:
    std::mutex m_mutex;
    std::unique_ptr<CVRReplyMailbox> m_pMailbox;
};
