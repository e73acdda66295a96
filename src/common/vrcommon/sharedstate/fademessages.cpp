/*
 * Builds the JSON messages that ask for a fade. One helper writes the type, this process's id and
 * the duration, and each public builder adds the fields of its own kind of fade.
 */
#include "vrcommon/sharedstate/fademessages.h"

#include "vrcore/process.h"

namespace {

Json::Value BuildFadeMessage(const char* pchType, float flSeconds) {
    Json::Value message;
    message["type"] = pchType;
    message["pid"] = ProcessGetCurrentId();
    message["seconds"] = flSeconds;
    return message;
}

} // namespace

Json::Value BuildFadeGridMessage(float flSeconds, bool bFadeIn) {
    Json::Value message = BuildFadeMessage("fade_grid", flSeconds);
    message["fade_grid_in"] = bFadeIn;
    return message;
}

Json::Value BuildFadeToColorMessage(float flSeconds, const vr::HmdColor_t& color, EFadeType eType) {
    Json::Value message = BuildFadeMessage("fade_to_color", flSeconds);
    // The number itself goes into the message, so renumbering the enum changes what receivers see.
    message["fade_type"] = static_cast<int32_t>(eType);
    message["red"] = color.r;
    message["green"] = color.g;
    message["blue"] = color.b;
    message["alpha"] = color.a;
    return message;
}
