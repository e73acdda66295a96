#pragma once

#include <string>
#include <vector>

class CSourceBuilder;

/// Where an input of a source is read.
struct SourcePaths_t {
    std::vector<std::string> paths; ///< One per axis; none when the input cannot be bound.
    bool bSwitch = false;           ///< A boolean that has to become a number for a vector1 action.
};

/// Builds the builder's input as the mode of its source defines it.
SourcePaths_t ProcessSourceInput(CSourceBuilder& builder);
