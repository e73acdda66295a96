#pragma once

// Virtual game pads, plugged into the server's SDL by the driver "sdlpads" (on while the setting
// driver_sdlpads.enable is true), where the game-controller driver finds them as it finds pads on
// a cable. On the command line, after --pad:
//
//     attach [NAME [VENDOR PRODUCT]]      prints "pad N guid G"; the ids in hexadecimal
//     press PAD BUTTON | release PAD BUTTON
//     axis PAD AXIS VALUE                 the joystick's own value, -32768 to 32767
//     detach PAD

#include "hubctl/options.h"

Outcome RunPadCommand(const Options_t& options);
