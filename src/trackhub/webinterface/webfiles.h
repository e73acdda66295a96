#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The file under the root folder that the rest of a URL path names, once it is decoded. Nothing
/// for a path that leads out of the root ("..", a backslash, a NUL, an encoded separator that
/// would), and nothing for what is no regular file. A folder gives its "index.html".
std::optional<std::string> FindWebFile(std::string_view svRoot, std::string_view svDecodedRest);

/// The first segment of a URL path and the rest after its slash: "/a/b/c" is ("a", "b/c").
std::pair<std::string_view, std::string_view> SplitWebPath(std::string_view svPath);
