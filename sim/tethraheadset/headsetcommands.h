#pragma once

#include <string>
#include <string_view>

class CTethraHeadset;

/// The command language of the headset program: one line in, one line out ("ok ..." or
/// "error ..."). See docs/streaming.md for the list.
class CHeadsetCommands {
public:
    explicit CHeadsetCommands(CTethraHeadset& headset) : m_headset(headset) {}

    std::string Run(std::string_view svLine);

private:
    CTethraHeadset& m_headset;
};
