#pragma once

#include "vrcore/log.h"

#include <cstdint>
#include <functional>

/// What `menushell` sees of a desktop-capture library (`deskview` or `deskview_graphics_capture`).
/// The library captures the X monitors and chosen windows as dashboard overlays on threads of its
/// own; the host hands it the X events that only its own connection receives: monitor changes and
/// raw pointer motion.
///
/// The host never deletes the object: it lives until the library is unloaded.
class IDeskView {
public:
    /// Gets every line that the library logs, at every level, on the thread that logged it.
    /// `pContext` is always null.
    using LogCallback_t =
        std::function<void(ELogLevel eLevel, const char* pchMessage, void* pContext)>;

    /// Opens the library's X display, connects it to the running system and starts its desktop
    /// manager thread. False when an X extension it needs is missing or the manager cannot start;
    /// a callback given here is kept in either case, so that the reasons reach the host.
    virtual bool Init(LogCallback_t logCallback) = 0;

    /// Ends the manager thread and every view thread, then destroys the pointer overlay.
    virtual void Shutdown() = 0;

    /// A monitor came or went: the manager rebuilds its desktop views on its next pass.
    virtual void OnDeviceChange() = 0;

    /// The physical pointer moved. The motion itself is not used.
    virtual void OnRawMouseMove(int32_t nDeltaX, int32_t nDeltaY) = 0;

    /// From now on a view samples the physical pointer only after a raw motion was reported.
    virtual void EnableRawMouseChecks() = 0;

    /// Whether a pointer event carrying this mark was injected by the library itself.
    virtual bool IsInjectedInput(uint32_t unExtraInformation) = 0;

protected:
    ~IDeskView() = default;
};

/// The mark that the library's own injected pointer events carry.
inline constexpr uint32_t kInjectedInputMark = 98004;

/// The one entry point of both capture libraries, looked up by this name.
inline constexpr const char* k_pchGetDeskViewImplName = "GetDeskViewImpl";
using GetDeskViewImplFn_t = IDeskView* (*)();
