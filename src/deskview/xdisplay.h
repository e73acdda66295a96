#pragma once

#include "vrcore/log.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

using Display = struct _XDisplay;

/// One thread's own connection to the X server that DISPLAY names, with the extensions that
/// desktop capture needs. Xlib is not called from two threads on one connection here: the manager,
/// each view and the host each open their own.
class CXDisplay {
public:
    /// The first event and error numbers of each extension, for telling their events apart.
    struct Extensions_t {
        int nRandrEventBase = 0;
        int nDamageEventBase = 0;
        int nFixesEventBase = 0;
        int nXInputOpcode = 0;
        bool bComposite02 = false; ///< Named window pixmaps are there.
    };

    /// Null, with the reason in `psError`, when there is no display or an extension that capture
    /// needs is missing: RandR 1.5, XShm, XDamage, XFixes, XTEST or XInput 2.
    static std::unique_ptr<CXDisplay> Open(std::string* psError = nullptr);

    ~CXDisplay();
    CXDisplay(const CXDisplay&) = delete;
    CXDisplay& operator=(const CXDisplay&) = delete;

    Display* Get() const { return m_pDisplay; }
    unsigned long GetRoot() const { return m_ulRoot; }
    const Extensions_t& GetExtensions() const { return m_extensions; }

    /// Whether the connection broke, the X server having ended or gone away; every call on it
    /// then does nothing, and the thread that owns it stops using it.
    bool IsLost() const { return m_bLost.load(); }

    /// Looks an atom up, making it when it is new.
    unsigned long Atom(const char* pchName) const;

    /// The server's text of the last X error on this connection since the last call, with the
    /// request that met it ("BadRequest (invalid request code or no such operation) in request
    /// 138.25"); empty when none came.
    std::string TakeLastErrorText() const;
    /// Logs the message at that level, then the last error's text at Info, as a failed call on
    /// this connection is reported.
    void LogFailure(ELogLevel eLevel, const char* pchMessage) const;

private:
    CXDisplay(Display* pDisplay, const Extensions_t& extensions);
    static void OnLost(Display* pDisplay, void* pThis);

    Display* m_pDisplay;
    unsigned long m_ulRoot;
    Extensions_t m_extensions;
    std::atomic<bool> m_bLost = false;
};
