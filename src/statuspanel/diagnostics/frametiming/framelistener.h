#pragma once

#include "tandril/frametiming.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

/// Polls the compositor's frame records and hands every frame to each listener once, in order of
/// FrameIndex, with none left out and none twice; a catch-up after a pause fetches no further back
/// than the compositor keeps. GUI thread only.
class CQVRFrameListener : public QObject {
    Q_OBJECT

public:
    using Listener_t = void (*)(const vr::FrameTiming_t& frame);
    static constexpr int k_nPollIntervalMs = 50;
    static constexpr uint32_t k_unNoFrame = 0xFFFFFFFF;

    static CQVRFrameListener* Instance();

    /// Starts polling, from the newest frame on; nothing while it polls already.
    void Start();
    /// A listener is in the list at most once.
    void AddListener(Listener_t pfnListener);
    bool RemoveListener(Listener_t pfnListener);

private slots:
    void OnFrameListenerTimeout();

private:
    CQVRFrameListener();

    QTimer m_timer;
    std::vector<Listener_t> m_listeners;
    uint32_t m_unLastFrameIndex = k_unNoFrame;
};
