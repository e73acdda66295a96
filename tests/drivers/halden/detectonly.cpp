// A broken install of the outside maker's runtime: the service answers detection, but the library
// lacks every other entry point.

#include "libovr/haldenruntime.h"

extern "C" __attribute__((visibility("default"))) OvrDetectResult_t ovr_Detect(int32_t) {
    return CHaldenRuntime::Get().Detect();
}
