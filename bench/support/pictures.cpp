#include "support/pictures.h"

#include "support/headset/headsetpicture.h"

#include <optional>
#include <stdexcept>

namespace bench {

uint64_t GetPictureNumber() {
    const std::optional<support::HeadsetPicture_t> picture = support::GetHeadsetPicture();
    return picture ? picture->ulNumber : 0;
}

uint64_t WaitForNextPicture(uint64_t ulAfter) {
    uint64_t ulNumber = ulAfter;
    if (!support::WaitFor([&] { return (ulNumber = GetPictureNumber()) > ulAfter; }))
        throw std::runtime_error("The compositor presented nothing");
    return ulNumber;
}

PictureRound_t MeasurePictureRound(uint32_t unProcessId, ProcessorSeconds_t pProcessorSeconds,
                                   os::Duration length, uint64_t ulLeastPictures) {
    const uint64_t ulFirst = WaitForNextPicture(WaitForNextPicture(GetPictureNumber()));
    const int64_t nStartTicks = os::GetTicks();
    const double flBefore = pProcessorSeconds(unProcessId);
    // Each look at the panel reads its pixels back in the compositor's process, at the cost of a
    // picture's copy: the round looks only as it starts and ends.
    os::SleepFor(length);
    uint64_t ulLast = WaitForNextPicture(ulFirst);
    while (ulLast < ulFirst + ulLeastPictures)
        ulLast = WaitForNextPicture(ulLast);
    return {.flProcessorSeconds = pProcessorSeconds(unProcessId) - flBefore,
            .flSeconds = static_cast<double>(os::GetTicks() - nStartTicks) / os::k_nTicksPerSecond,
            .ulPictures = ulLast - ulFirst};
}

} // namespace bench
