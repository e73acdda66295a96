#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The desktop's program for one of the system's settings pages, named as links name them
/// ("microsoft.sound", any case), with the page as a number. Only programs of this fixed list
/// are ever started, and no part of a link becomes anything but a known argument of one.
/// Empty for a name that has no program here.
std::vector<std::string> GetControlPanelCommand(std::string_view svName, std::string_view svPage);

/// The sound settings: the PulseAudio volume control at its output devices.
std::vector<std::string> GetSoundControlPanelCommand();
