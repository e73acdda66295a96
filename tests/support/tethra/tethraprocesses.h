#pragma once

// The standalone headset program and the lossy relay, each a process that a test drives one
// command per line.

#include "support/childprocess.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

class CPrivateFolders;

/// The PC as a streamed run finds it: the GPU of the maker with that PCI vendor id in hex
/// ("10de", whose libraries' stand-ins are on the library path), as a layer gives every process's
/// GPU that id and hides none of its extensions. Without a maker's encoder the headset never
/// activates. For the next start.
void UseStreamingGpu(CPrivateFolders& folders, const std::string& sVendorId = "10de");

/// The headset program: "--connection TEXT" and its other options (see its main.cpp).
class CHeadsetProgram {
public:
    explicit CHeadsetProgram(Arguments arguments);

    /// True once it has opened its link.
    bool Ready();
    /// Its answer to one command.
    std::string Run(std::string_view svCommand);
    /// What arrived from the PC (the "received" command), parsed.
    Json::Value Received();
    CChildProcess& Process() { return m_process; }

private:
    CChildProcess m_process;
};

/// The relay between headset and driver; the headset is given Port() to send to.
class CProxyProgram {
public:
    /// svMode is "open", "mid0" or "aes0": only the first two let it drop by record.
    CProxyProgram(uint16_t usDriverPort, std::string_view svMode);

    std::string Run(std::string_view svCommand);
    /// Per direction ("up", "down"): received, forwarded, lost, duplicated, reordered, dropped.
    Json::Value Counters();
    /// 0 when the relay did not start.
    uint16_t Port() const { return m_usPort; }

private:
    CChildProcess m_process;
    uint16_t m_usPort = 0;
};

} // namespace support
