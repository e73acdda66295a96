#pragma once

#include <string>

/// Traces the compositor into a file in the log folder, for the trace viewer.
class CTraceSession {
public:
    CTraceSession() = default;
    CTraceSession(const CTraceSession&) = delete;
    ~CTraceSession() { Stop(); }

    /// Into a new file.
    bool Start();
    void Stop();
    bool IsRunning() const { return !m_sPath.empty(); }

    /// Hands the file to the viewer and goes on with a new one.
    bool Capture();
    /// Starts the file afresh when it has grown too large. Call it now and then.
    void LimitSize() const;

private:
    std::string m_sPath;
    int m_nFiles = 0;
};
