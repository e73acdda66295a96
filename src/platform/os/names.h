#pragma once

#include <string>
#include <string_view>

namespace os {

/// The name of this platform in folder and file names.
inline constexpr const char* k_pchPlatformName = "linux64";

/// What a file name or path that was written for Windows is called here: backslashes are slashes,
/// ".exe" is dropped, ".dll" is ".so", and "win64" and a folder "win32" are "linux64".
std::string MapPlatformName(std::string_view svName);

/// MapPlatformName for a path from outside, any part of which may be meant as it stands: a file
/// that exists only under the given name keeps that name.
std::string ResolvePlatformPath(std::string_view svPath);

} // namespace os
