#pragma once

#include "deskview/inputinjector.h"

#include <span>
#include <vector>

/// The key events that type the text of a keyboard event: up to 8 bytes of UTF-8, ended by a
/// zero byte when shorter. Each character is one group of events, sent together. ESC "[" and A to
/// D are the arrow keys; any other ESC types nothing; an invalid or cut sequence ends the text.
std::vector<std::vector<KeyInput_t>> TranslateKeyboardText(std::span<const char> text);
