#pragma once

// Where the outside maker's runtime library may lie when the loader does not find it: a folder of
// PATH, else the maker's install folder under one of the fixed system prefixes.

#include <optional>
#include <string>
#include <string_view>

/// Whether a library in that folder may be loaded into the server: neither the folder nor the
/// file is writable by group or others.
bool IsPrivatelyWritable(const std::string& sFolder, std::string_view svFileName);

/// Whether the folder below the prefix holds the file and may be trusted with it: every folder
/// from the prefix down, and the file, belong to root and are writable by root only, no link leads
/// out of the prefix, and none of it lies on a removable mount (/media, /run/media, /mnt).
bool IsTrustedInstallFolder(const std::string& sPrefix, const std::string& sFolder,
                            std::string_view svFileName);

/// The first trusted "Oculus/Support/oculus-runtime" under /opt, then /usr/local, both below the
/// settable system root, that holds the file.
std::optional<std::string> FindTrustedInstallFolder(std::string_view svFileName);

/// The first folder of the PATH text (split at ':', empty elements skipped) that holds the file
/// and is privately writable, else the trusted install folder.
std::optional<std::string> FindRuntimeFolder(std::string_view svPath, std::string_view svFileName);
