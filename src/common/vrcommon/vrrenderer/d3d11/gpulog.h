#pragma once

/// Sends the gpu layer's messages to this module's log for as long as any of these lives.
/// A renderer has its own; hold one besides to hear why a device could not be made.
class CGpuLogForwarder {
public:
    CGpuLogForwarder();
    ~CGpuLogForwarder();
    CGpuLogForwarder(const CGpuLogForwarder&) = delete;
    CGpuLogForwarder& operator=(const CGpuLogForwarder&) = delete;
};
