#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

namespace bench {

/// How soon a program's GUI thread answers, in milliseconds.
struct GuiLatency_t {
    double flMedianMs = 0;
    double flWorstMs = 0;
    size_t unPings = 0;
    /// Pings that went unanswered for two seconds, after which the measuring stops.
    size_t unUnanswered = 0;
};

/// Asks a window of another program, on the X display that DISPLAY names, whether it is alive,
/// as a window manager does: the _NET_WM_PING message, which a toolkit answers from its event
/// loop. The time to each answer is what a click in that window would wait before it is seen.
class CGuiLatencyProbe {
public:
    /// Throws without a display.
    CGuiLatencyProbe();
    ~CGuiLatencyProbe();

    /// The window with that title, wherever a window manager put it; 0 when there is none.
    uint32_t FindWindow(std::string_view svTitle) const;

    /// Pings the window every interval for that long, one ping outstanding at a time.
    GuiLatency_t Measure(uint32_t unWindow, std::chrono::milliseconds duration,
                         std::chrono::milliseconds interval = std::chrono::milliseconds(20));

private:
    struct Connection_t;
    std::unique_ptr<Connection_t> m_pConnection;
};

} // namespace bench
