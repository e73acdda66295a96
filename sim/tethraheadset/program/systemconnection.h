#pragma once

#include <optional>
#include <string>

/// The connection text that the streaming driver of the running system published, read as a
/// client of that system, the way the store client hands it to the headset; none when no text
/// came before the deadline.
std::optional<std::string> ReadConnectionTextFromSystem();
