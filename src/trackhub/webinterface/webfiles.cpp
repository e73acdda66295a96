/*
 * Turns the path of a URL into a file on disk. SplitWebPath takes off the first segment, and
 * FindWebFile looks up a decoded rest below a root folder. It checks the path twice: segment by
 * segment as text, then as resolved on disk, where links have been followed.
 */
#include "trackhub/webinterface/webfiles.h"

#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <filesystem>

namespace {

// The length 2 is needed: without it the view would end at the NUL and the search would look for
// backslashes alone.
bool IsSafeSegment(std::string_view svSegment) {
    return svSegment != ".." && svSegment != "." &&
           svSegment.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos;
}

} // namespace

// Leading slashes are all dropped, so "//a/" gives ("a", ""), as "a" does.
std::pair<std::string_view, std::string_view> SplitWebPath(std::string_view svPath) {
    while (svPath.starts_with('/'))
        svPath.remove_prefix(1);
    const size_t unSlash = svPath.find('/');
    if (unSlash == std::string_view::npos)
        return {svPath, {}};
    return {svPath.substr(0, unSlash), svPath.substr(unSlash + 1)};
}

std::optional<std::string> FindWebFile(std::string_view svRoot, std::string_view svDecodedRest) {
    // An empty root would make the path relative to the working directory.
    if (svRoot.empty())
        return std::nullopt;
    std::string sRelative;
    for (const std::string& sSegment : SplitString(svDecodedRest, '/')) {
        if (sSegment.empty())
            continue;
        if (!IsSafeSegment(sSegment))
            return std::nullopt;
        // Joined without a leading slash, since an absolute right-hand side would make the path's
        // "/" operator discard the root.
        sRelative = sRelative.empty() ? sSegment : sRelative + "/" + sSegment;
    }

    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path = fs::path(std::string(svRoot)) / sRelative;
    // An empty rest leaves the root itself, which therefore gives its own "index.html".
    if (fs::is_directory(path, error))
        path /= "index.html";
    // A link inside the root may point anywhere: what it resolves to must stay inside.
    const fs::path root = fs::weakly_canonical(std::string(svRoot), error);
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error || !fs::is_regular_file(resolved, error))
        return std::nullopt;
    const auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), resolved.begin());
    if (rootEnd != root.end())
        return std::nullopt;
    return resolved.string();
}
