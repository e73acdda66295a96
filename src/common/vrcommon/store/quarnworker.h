#pragma once

#include <memory>
#include <thread>

/// The owner of a CQuarnWorker.
class IQuarnWorkerThreadCallback {
public:
    /// After each frame, on the worker thread, whether or not a store client runs.
    virtual void RunQuarnFrame() = 0;

    /// Right after the store API was shut down.
    virtual void OnQuarnShutdown() = 0;

protected:
    ~IQuarnWorkerThreadCallback() = default;
};

/// Keeps the store API initialised for as long as the store client runs, and runs its callbacks,
/// on a thread of its own: that API wants all of this done on one thread.
class CQuarnWorker {
public:
    /// The callback may be null.
    explicit CQuarnWorker(IQuarnWorkerThreadCallback* pCallback);
    ~CQuarnWorker();
    CQuarnWorker(const CQuarnWorker&) = delete;
    CQuarnWorker& operator=(const CQuarnWorker&) = delete;

    /// Starts the thread, which runs a frame every 100 ms.
    bool Start();

    /// Ends the thread, which shuts the API down. One that hangs is left behind after 3 seconds.
    void Stop();

    /// One frame on the calling thread, for an owner that does not Start.
    void RunFrame();

    /// Runs the thread's next frame now rather than at the end of its 100 ms, for work that was
    /// queued for it and is waited for. Any thread may call this.
    void Wake();

    // Any thread may call these three.

    /// While disabled, the API is shut down and stays so.
    void SetDisabled(bool bDisabled);
    bool IsInitialized() const;

    /// For other threads that have used the API.
    void ReleaseCurrentThreadMemory();

private:
    class CConnection;
    struct ThreadSignals_t;

    // The thread shares both, so that it can outlive the worker.
    const std::shared_ptr<CConnection> m_pConnection;
    std::shared_ptr<ThreadSignals_t> m_pSignals;
    std::thread m_thread;
};
