#pragma once

#include "tethra/driver_tethra/link/cvariabletransport.h"

/// The values that carry the headset's display, audio and static data, beside those of the value
/// transport's own table.
enum ETRLHeadsetValueID : ValueTransportID {
    VTE_PROJECTION_PARAMS = 4,
    VTE_CHAPERONE = 5,
    VTE_EYE_TO_HEAD = 8,
    VTE_RENDER_TARGET_SIZE = 9,
    VTE_USE_ENCODE_TARGET_WIDTH = 11,
    VTE_REQ_FRAMETIME_US = 12,
    VTE_DEFAULTS = 21,
    VTE_SHADER_PARAMS = 23,
    VTE_LATENCY_DECAY_US = 28,
    VTE_NETWORK_TEST = 29,
    VTE_AVAILABLE_DISPLAY_FREQUENCIES = 32,
    VTE_REQUESTED_DISPLAY_FREQUENCY = 33,
    VTE_STRING_VERSION_NUMBER = 34,
    VTE_AUDIO_LEVELS = 35,
    VTE_MAX_VIDEO_QUEUE_LATENCY_US = 36,
    VTE_REQUEST_STATIC_PROPS = 43,
    VTE_DISPLAY_FLAGS = 45,
    VTE_ENABLE_HAND_TRACKING = 46,
};
