#pragma once

#include "tandril/paths.h"
#include "tandril/settings.h"

class ITRLEncoderSession;

/// What the video encoder reads of the headset it streams to.
class ITRLEncoderHeadset {
public:
    virtual vr::IVRSettings& Settings() = 0;
    /// Null without a paths interface.
    virtual vr::IVRPaths* Paths() = 0;
    /// Mbit/s from the headset's network test; 0 until one ran.
    virtual float TestedBandwidth() const = 0;
    virtual float DisplayFrequency() const = 0;
    /// The headset wants 10-bit video and may get it.
    virtual bool Allows10Bit() const = 0;
    /// The frame being encoded places its insets by a fresh gaze, not the default one.
    virtual bool IsFrameGazeTracked() const = 0;
    /// The session that the headset streams in; null outside one.
    virtual ITRLEncoderSession* EncoderSession() = 0;

protected:
    ~ITRLEncoderHeadset() = default;
};
