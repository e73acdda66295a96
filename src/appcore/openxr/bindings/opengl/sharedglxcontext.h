#pragma once

#include <memory>

struct XrBaseInStructure;

/// A context of the runtime's own that shares its objects with the application's, so that the
/// application's state is never touched. GLX is used as the application has loaded it.
///
/// For one thread at a time.
class CSharedGlxContext {
public:
    CSharedGlxContext();
    ~CSharedGlxContext();

    /// From an Xlib or XCB binding structure. False when that names no context. The XCB one has
    /// only the server's numbers, so its context must be the current one.
    bool FindApplicationContext(const XrBaseInStructure& graphicsBinding);
    /// After that. A failure is logged.
    bool Create();

    void* GetProcAddress(const char* pchName) const;
    /// On any thread.
    bool IsApplicationContextCurrent() const;

    /// Remembers what the thread had, for RestoreContext. Failures are logged.
    bool MakeCurrent();
    bool RestoreContext();

private:
    // Xlib's macros stay out of this header.
    struct Members_t;
    const std::unique_ptr<Members_t> m_p;
};
