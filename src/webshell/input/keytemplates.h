#pragma once

#include "webshell/input/browserinput.h"

#include <array>

/// What a typed character becomes: one template per character code 0 to 255, for plain characters
/// and for those after an escape introducer ("\x1b["). Built once per process.
struct KeyTemplates_t {
    std::array<BrowserKeyEvent_t, 256> plain{};
    std::array<BrowserKeyEvent_t, 256> escaped{};
};
const KeyTemplates_t& GetKeyTemplates();
