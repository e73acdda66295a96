#pragma once

#include <cstdint>
#include <memory>
#include <set>

struct _XDisplay;

/// The dashboard's own connection to the X display, on which it hears what the capture library
/// cannot: monitors that come and go (RandR) and raw pointer motion (XInput 2). For the main
/// thread; the capture library keeps connections of its own.
///
/// Raw motion tells the pointer's source device. The capture library injects through XTEST, on the
/// core pointer's XTEST device, so motion from that device is marked as injected; motion from any
/// other device, a mouse or another pointer's XTEST device, is physical. A program of the user's
/// own that also fakes input through the core XTEST device looks injected too.
class CXDesktopEvents {
public:
    /// How the set of monitors changed since the last look.
    enum class EMonitorChange : uint32_t {
        Changed = 0x7, ///< The same number of monitors, laid out otherwise.
        Arrival = 0x8000,
        Removal = 0x8004,
    };

    class ISink {
    public:
        virtual void OnMonitorChange(EMonitorChange eChange) = 0;
        /// `unExtraInformation` is the injected-input mark for the capture library's own motion.
        virtual void OnRawPointerMotion(int32_t nDeltaX, int32_t nDeltaY,
                                        uint32_t unExtraInformation) = 0;

    protected:
        ~ISink() = default;
    };

    /// Null when there is no display.
    static std::unique_ptr<CXDesktopEvents> Open();
    ~CXDesktopEvents();
    CXDesktopEvents(const CXDesktopEvents&) = delete;
    CXDesktopEvents& operator=(const CXDesktopEvents&) = delete;

    /// RandR, XShm, XDamage, XFixes and XTEST: what capturing monitors needs. False once the
    /// connection is lost.
    bool HasMonitorCapture() const { return m_bMonitorCapture && !m_bLost; }
    /// XComposite 0.2 or later, which captures single windows while they are covered.
    bool HasWindowCapture() const { return m_bWindowCapture; }

    /// Asks for monitor changes. False when the display gives none.
    bool WatchMonitors();
    /// Asks for raw pointer motion on the root window. False when the display gives none.
    bool WatchRawPointer();

    /// Hands every event that has arrived to the sink. False when the connection was lost, which
    /// then stays unused.
    bool Pump(ISink& sink);

    /// For waiting on with poll(2).
    int Descriptor() const;

private:
    explicit CXDesktopEvents(_XDisplay* pDisplay);

    static void OnConnectionLost(_XDisplay* pDisplay, void* pThis);
    bool QueryMonitorCapture() const;
    bool QueryWindowCapture() const;
    int CountMonitors() const;
    void FindInjectingDevices();
    void HandleGenericEvent(void* pEvent, ISink& sink);

    _XDisplay* const m_pDisplay;
    bool m_bLost = false;
    const bool m_bMonitorCapture;
    const bool m_bWindowCapture;
    int m_nRandrEventBase = -1;
    int m_nInputOpcode = -1;
    int m_nMonitors = 0;
    bool m_bMonitorsChanged = false;
    std::set<int> m_injectingDevices;
};
