#pragma once

namespace os {

/// Keeps SDL's video running, without its signal handlers. Uses nest.
class CVideoSystem {
public:
    CVideoSystem();
    CVideoSystem(const CVideoSystem&) = delete;
    ~CVideoSystem();

    bool HasDesktop() const;

private:
    bool m_bStarted = false;
};

} // namespace os
