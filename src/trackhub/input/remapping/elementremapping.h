#pragma once

#include "trackhub/input/remapping/remappinglayout.h"

// Each appends to the array what becomes of one element of a binding file: itself when no rule
// applies, else a rewritten copy for each target. An element that fails is logged and left out.

/// For a source, a pose, a skeleton or a haptic output.
void RemapBindingWithMultiples(const RemappingLayout_t& layout, const Json::Value& element,
                               Json::Value& output);

/// Adds only whole chords, since one that lacks an input would fire too easily.
void RemapChordWithMultiples(const RemappingLayout_t& layout, const Json::Value& chord,
                             Json::Value& output);
