#pragma once

#include "vrcommon/sharedstate/spatialanchorstore.h"

#include <optional>
#include <string>

// The text in which an application keeps an anchor. Either a driver resolves it, or it holds a pose
// in raw tracking space:
//
//     VRANCHOR~driver:NAME~THE DRIVER'S OWN TEXT
//     VRANCHOR~generic~universe:ID~q:W X Y Z~v:X Y Z

inline constexpr char k_chAnchorSeparator = '~';

struct AnchorDescriptor_t {
    std::optional<std::string> sDriver; ///< Nothing for a generic anchor.
    bool bHasDriverText = false;
    /// Of no driver and without expiry. Unavailable unless the text holds a whole pose.
    SpatialAnchorPose_t pose;
};

/// Nothing for a text of neither form.
std::optional<AnchorDescriptor_t> ParseAnchorDescriptor(std::string_view svDescriptor);

/// Keeps six significant digits.
std::string FormatGenericAnchorDescriptor(const SpatialAnchorPose_t& pose);

/// All that stands before the driver's own text.
std::string GetDriverAnchorPrefix(const std::string& sDriver);
