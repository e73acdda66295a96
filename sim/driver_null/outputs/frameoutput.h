#pragma once

#include <cstdint>

/// A way for the driver itself to take frames and put them on the panel. These live in
/// "null_outputs.so", so that the server loads no graphics library unless one is chosen.
class IFrameOutput {
public:
    virtual ~IFrameOutput() = default;

    /// The headset's component that receives the frames; null for any other.
    virtual void* GetComponent(const char* pchVersion) = 0;
    virtual uint64_t GetAdapterLuid() const = 0;

    /// Whether the server currently takes the vsync timing from that component.
    virtual bool IsAskedForVsyncs() const = 0;
};

/// Claims the panel that is plugged in. The caller owns the result, which is null on failure.
using CreateFrameOutput_t = IFrameOutput*();

extern "C" __attribute__((visibility("default"))) CreateFrameOutput_t CreateVirtualDisplay;
extern "C" __attribute__((visibility("default"))) CreateFrameOutput_t CreateDriverDirectOutput;
