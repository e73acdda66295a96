#pragma once

#include <string>
#include <vector>

namespace support {

/// While it lives, new `gpu` devices of this process and of its children run under the validation
/// layer with synchronisation checks, and a finding in this process fails the test. It must outlive
/// the devices, so that leaks are found too. One at a time.
class CGpuLog {
public:
    CGpuLog();
    CGpuLog(const CGpuLog&) = delete;
    ~CGpuLog();

    /// The layer's own errors since the last call.
    std::vector<std::string> TakeErrors();
    /// This layer's own warnings since the last call.
    std::vector<std::string> TakeWarnings();
};

} // namespace support
