#pragma once

#include <cstdint>

// The system's own numbers for the keys of a PC keyboard, and their Windows virtual-key codes and
// X11 key symbols. Key codes 118 to 120 and those above 127 name no key.

/// 0 to 255 give the key's virtual key, 0 for a code without a key; anything else asserts and
/// gives -1.
int32_t KeyCodeToVirtualKey(int32_t nKeyCode);

/// 0 to 255 give the key's code, 0 for a virtual key without one; anything else asserts and gives
/// 0. Enter, shift, alt and control give the left-hand (or main) key.
int32_t VirtualKeyToKeyCode(int32_t nVirtualKey);

/// The X11 key symbol of the key, 0 for a code without a key or without a symbol.
uint32_t KeyCodeToKeySym(int32_t nKeyCode);
