#pragma once

#include "outside/quarninterfaces.h"

#include <mutex>
#include <string>

class CQuarnWorker;

/// Who is signed in to the store, for threads that may not ask the store API themselves.
class CQuarnInfo {
public:
    explicit CQuarnInfo(const CQuarnWorker* pWorker) : m_pWorker(pWorker) {}

    /// Learns the user while there is no valid one. For the store worker thread.
    void RunQuarnFrame();

    /// Empty until known.
    std::string GetPersonaName() const;

private:
    void OnPersonaStateChange(const QuarnPersonaChanged_t& change);
    uint64_t GetUserId() const;
    void SetUser(uint64_t ulUserId, const char* pchPersonaName);

    const CQuarnWorker* const m_pWorker;

    mutable std::mutex m_mutex; ///< Never held across a call of the store API.
    uint64_t m_ulUserId = 0;
    std::string m_sPersonaName;

    CQuarnCallback<QuarnPersonaChanged_t> m_personaNotice{
        [this](const auto& change) { OnPersonaStateChange(change); }};
};
