/*
 * Runs queued jobs on a thread that the first Queue call starts; one mutex guards both queues and
 * the stop flag, and it is released while a job runs.
 */
#include "vrcommon/rendermodels/rendermodelloadthread.h"

#include <algorithm>

CRenderModelLoadThread::~CRenderModelLoadThread() {
    {
        const std::scoped_lock lock(m_mutex);
        m_bStop = true;
    }
    m_changed.notify_one();
    Join();
}

void CRenderModelLoadThread::Queue(std::deque<NamedJob>& queue, NamedJob job) {
    std::call_once(m_started, [this] { Start(); });
    const std::scoped_lock lock(m_mutex);
    if (std::ranges::find(queue, job.first, &NamedJob::first) == queue.end()) {
        queue.push_back(std::move(job));
        m_changed.notify_one();
    }
}

int CRenderModelLoadThread::Run() {
    SetThreadNameForDebugger("RenderModel::Load");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock,
                       [this] { return m_bStop || !m_models.empty() || !m_textures.empty(); });
        // Jobs that still wait are dropped at shutdown.
        if (m_bStop)
            return 0;
        std::deque<NamedJob>& queue = m_models.empty() ? m_textures : m_models;
        const Job job = std::move(queue.front().second);
        lock.unlock();
        job();
        lock.lock();
        // The entry stays at the front until its job ends, so that Queue can find a running job's
        // name.
        queue.pop_front();
    }
}
