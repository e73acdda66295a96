#pragma once

#include "vrcore/thread.h"

#include <condition_variable>
#include <deque>
#include <functional>

/// Does the slow work of loading, one job at a time and models before textures. It starts with
/// the first job. A job is dropped while another of its name waits or runs.
class CRenderModelLoadThread : private CThread {
public:
    using Job = std::function<void()>;

    ~CRenderModelLoadThread() override;

    void QueueModelLoad(std::string sName, Job job) { Queue(m_models, {sName, std::move(job)}); }
    void QueueTextureLoad(std::string sName, Job job) {
        Queue(m_textures, {sName, std::move(job)});
    }

private:
    using NamedJob = std::pair<std::string, Job>;

    void Queue(std::deque<NamedJob>& queue, NamedJob job);
    int Run() override;

    std::once_flag m_started;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<NamedJob> m_models;
    std::deque<NamedJob> m_textures;
    bool m_bStop = false;
};
