/// Poses that another process publishes as timed samples on a path. Samples come less often than
/// frames, so between the last two the pose is blended, and it moves smoothly.
#pragma once

#include "tandril/internal/trackingrecords.h"
#include "vrcommon/math/matrix34.h"

#include <map>
#include <optional>
#include <set>

class CSGRemotePoseCache {
public:
    /// A sample this old, in seconds past the moment that it describes, is no longer followed.
    static constexpr double k_flLargestAge = 1;

    /// The pose in standing space at the frame's time, from the path's newest sample. Nothing
    /// while the path holds no valid sample of the last second. Times are seconds since start.
    std::optional<vr::HmdMatrix34_t> Resolve(vr::PathHandle_t ulPath,
                                             const std::optional<vr::PoseSample_t>& sample,
                                             double flNow,
                                             const vr::HmdMatrix34_t& xfStandingFromRaw);

private:
    /// Another process writes the samples, so a time may be no number at all. Such a path is
    /// logged once until its time is sound again.
    bool HasSoundTime(vr::PathHandle_t ulPath, const vr::PoseSample_t& sample);

    struct Samples_t {
        vr::PoseSample_t previous;
        vr::PoseSample_t latest;
    };

    /// By path, since nodes that read one path read the same samples, and trees are sent anew.
    std::map<vr::PathHandle_t, Samples_t> m_samples;
    std::set<vr::PathHandle_t> m_damagedPaths;
};

/// Positions, velocities and times linearly, rotations the short way round; the flags are those
/// of the nearer sample.
vr::PoseSample_t BlendPoseSamples(const vr::PoseSample_t& from, const vr::PoseSample_t& to,
                                  double flFraction);
