#pragma once

#include "trackhub/input/remapping/remappinglayout.h"

// The inputs of one source may go to different components, so such a source is remapped in pieces.

/// Makes one source of each input where the layout has a rule for any of them. Drops sources that
/// have no inputs.
Json::Value SplitSourcesForRemapping(const RemappingLayout_t& layout, const Json::Value& sources);

/// Joins the pieces that still agree in path, mode and parameters.
Json::Value MergeSeparatedSources(const Json::Value& sources);
