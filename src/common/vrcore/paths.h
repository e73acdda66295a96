#pragma once

#include <string>
#include <string_view>

// Work on the text of paths; nothing here looks at the file system.
// A separator given as 0 is the native one.

constexpr char GetPathSeparator() {
    return '/';
}

/// Replaces every slash and backslash by the separator.
std::string FixPathSlashes(std::string_view svPath, char chSeparator = 0);

/// Fixes the slashes and resolves "." and "..". A relative path keeps the ".." that it starts with;
/// an absolute one that climbs above the root becomes empty.
std::string CompactPath(std::string_view svPath, char chSeparator = 0);

std::string JoinPath(std::string_view svA, std::string_view svB, char chSeparator = 0);
std::string JoinPath3(std::string_view svA, std::string_view svB, std::string_view svC,
                      char chSeparator = 0);
std::string JoinPath4(std::string_view svA, std::string_view svB, std::string_view svC,
                      std::string_view svD, char chSeparator = 0);

bool IsAbsolutePath(std::string_view svPath);

/// The compacted path, taken from the base when it is relative. Empty when neither is absolute.
std::string MakeAbsolutePath(std::string_view svPath, std::string_view svBase);

/// Compares the compacted paths. Case matters.
bool PathsEqual(std::string_view svA, std::string_view svB);

/// Never removes the first character.
std::string StripTrailingSlashes(std::string_view svPath, char chSeparator = 0);

/// What stands after, and before, the last separator; the whole path when it has none.
std::string GetFileName(std::string_view svPath, char chSeparator = 0);
std::string StripFilename(std::string_view svPath, char chSeparator = 0);

/// Without the dot.
std::string GetFileExtension(std::string_view svPath);
std::string StripExtension(std::string_view svPath);

/// Makes any text safe as one file name: what is risky becomes "_", and one inner dot stays.
std::string SanitizeFileName(std::string_view svName);

/// Whether it is a web, file or binding URL.
bool IsUrl(std::string_view svText);

/// Such a URL stays as it is; a path becomes a file URL, or empty when it cannot be
/// made absolute.
std::string MakeAbsoluteUrl(std::string_view svPathOrUrl, std::string_view svBaseFolder);

/// Empty for anything but a "file:///" URL.
std::string FileUrlToPath(std::string_view svUrl);
