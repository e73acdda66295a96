#pragma once

#include <cstdint>
#include <memory>

struct _XDisplay;

/// The dashboard's own connection to the X display, on which it hears what the capture library
/// cannot: monitors that come and go (RandR) and raw pointer motion (XInput 2). For the main
/// thread; the capture library keeps connections of its own.
///
/// The capture library moves the pointer by warping it, which gives no raw motion, so every raw
/// motion heard here is a person's or another program's: it is passed on without the injected-input
/// mark, whatever device it came from. A remote-desktop user driving the pointer through XTEST
/// counts as physical too, as they should.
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
        /// `unExtraInformation` is what the event carried for the capture library's injection
        /// check; raw X motion carries none, so it is 0.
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
    void HandleGenericEvent(void* pEvent, ISink& sink);

    _XDisplay* const m_pDisplay;
    bool m_bLost = false;
    const bool m_bMonitorCapture;
    const bool m_bWindowCapture;
    int m_nRandrEventBase = -1;
    int m_nInputOpcode = -1;
    int m_nMonitors = 0;
    bool m_bMonitorsChanged = false;
};
