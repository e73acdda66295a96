#pragma once

#include <json/value.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

/// The command line of scripts/run.
struct RunOptions_t {
    /// Nothing after a complaint on standard error.
    static std::optional<RunOptions_t> Parse(std::span<const std::string> arguments);

    std::optional<double> flSeconds;
    std::string sPictureFile; ///< Empty for no picture.
    /// How long to wait for the headset's first pose before the program starts, for a headset
    /// that comes later than the system, as a streamed one does; none waits for nothing.
    std::optional<double> flHeadsetSeconds;
    Json::Value settings{Json::objectValue}; ///< By section and key.
    std::vector<std::string> program = {"hello_xr", "-g", "Vulkan2"};
};
