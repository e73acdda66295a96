#pragma once

#include <optional>
#include <string>

/// Moves a file aside as "<file>.<n>", with the smallest n from 1 that is free, and logs the new
/// name. A file that is not there needs no moving: that gives its path unchanged. Nothing, with a
/// log line, when the file is there and could not be moved.
std::optional<std::string> RenameToNumberedBackup(const std::string& sPath);
