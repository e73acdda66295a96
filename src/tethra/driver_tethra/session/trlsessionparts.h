#pragma once

#include "tethra/driver_tethra/link/itrllinkowner.h"
#include "tethra/driver_tethra/session/itrlaudiobridge.h"
#include "tethra/driver_tethra/session/itrlencodersession.h"
#include "tethra/driver_tethra/session/itrlframestatistics.h"
#include "tethra/driver_tethra/session/itrlsessionmailbox.h"
#include "tethra/driver_tethra/session/itrlstatisticstable.h"

#include <functional>
#include <memory>

class TRLServer;
class TRLDataLinkUDP;
class TRLDebugPanel;
class ITRLDebugPanelHost;

/// The parts of a session that are built elsewhere, made for one session server once its root
/// stands. A part left null is missing: its work is skipped.
struct TRLSessionParts_t {
    std::unique_ptr<ITRLStatisticsTable> pStatistics;
    std::unique_ptr<ITRLFrameStatistics> pFrameStatistics;
    std::unique_ptr<ITRLSessionMailbox> pMailbox;
    std::unique_ptr<ITRLAudioBridge> pAudio;
    /// What the headset's video encoder reads and writes of the session.
    std::unique_ptr<ITRLEncoderSession> pEncoderSession;
    /// The control connection of a UDP link; null for none.
    std::function<std::unique_ptr<ITRLControlConnection>(TRLDataLinkUDP&)> makeControlConnection;
    /// The debug window, made when the headset is activated; none without a maker.
    std::function<std::unique_ptr<TRLDebugPanel>(ITRLDebugPanelHost&)> makeDebugPanel;
};

using TRLSessionPartsMaker_t = std::function<TRLSessionParts_t(TRLServer&)>;
