#pragma once

#include "tandril/frametiming.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

/// The compositor keeps this many of its newest frame records; a catch-up reaches no further.
inline constexpr uint32_t k_unCompositorFrameRecords = 128;

/// Of a copy of the compositor's newest records, oldest first, hands on those that follow the
/// frame delivered last, each once and in rising FrameIndex order. Without a last frame, or when
/// the newest is older than it (a restarted compositor), only the newest goes on. Returns the
/// FrameIndex delivered last.
uint32_t DeliverNewFrames(std::span<const vr::FrameTiming_t> newest, uint32_t unLastFrameIndex,
                          const std::function<void(const vr::FrameTiming_t&)>& deliver);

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
    /// One copy of the compositor's records per poll, taken under its lock, so that a frame that
    /// it finishes meanwhile is neither skipped nor seen twice.
    std::array<vr::FrameTiming_t, k_unCompositorFrameRecords> m_newest{};
};
