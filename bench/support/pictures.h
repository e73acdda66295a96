#pragma once

#include "os/clock.h"

#include <cstdint>

namespace bench {

/// How many pictures the panel has received; 0 before the first, and while it is between two.
uint64_t GetPictureNumber();

/// Waits until the panel shows a picture numbered after ulAfter, and gives its number. Throws
/// when none comes.
uint64_t WaitForNextPicture(uint64_t ulAfter);

/// What a process spent over a round of the panel's pictures.
struct PictureRound_t {
    double flProcessorSeconds;
    double flSeconds;
    uint64_t ulPictures;

    double NanosecondsPerPicture() const {
        return flProcessorSeconds * 1e9 / static_cast<double>(ulPictures);
    }
    double MillisecondsPerPicture() const { return NanosecondsPerPicture() / 1e6; }
    double PicturesPerSecond() const { return static_cast<double>(ulPictures) / flSeconds; }
    double CpuPercent() const { return 100 * flProcessorSeconds / flSeconds; }
};

/// The processor seconds that a process has spent so far, by some count of its threads.
using ProcessorSeconds_t = double (*)(uint32_t unProcessId);

/// A round of at least `length` and ulLeastPictures pictures, which starts and ends as a picture
/// comes. The picture that was being drawn when it was called is left out, since what it drew may
/// have changed meanwhile. The panel is looked at only as the round starts and ends.
PictureRound_t MeasurePictureRound(uint32_t unProcessId, ProcessorSeconds_t pProcessorSeconds,
                                   os::Duration length, uint64_t ulLeastPictures = 3);

} // namespace bench
