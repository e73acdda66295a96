/*
 * Handles paths as text, without looking at the disk. CompactPath is the core: MakeAbsolutePath
 * and PathsEqual rest on it, and it resolves ".." by name alone, so links are not followed.
 * Functions that take chSeparator use the platform's own when it is zero. The URL functions turn
 * such paths into file URLs and back.
 */
#include "vrcore/paths.h"

#include "vrcore/encoding.h"
#include "vrcore/strings.h"

#include <algorithm>

namespace {

constexpr size_t k_unNotFound = std::string_view::npos;

bool IsSlash(char ch) {
    return ch == '/' || ch == '\\';
}

char OrNative(char chSeparator) {
    return chSeparator ? chSeparator : GetPathSeparator();
}

// The last dot or slash decides: in /a.b/c a slash comes after the dot, which thus belongs to a
// folder, and there is no extension.
size_t FindExtensionDot(std::string_view svPath) {
    const size_t unLast = svPath.find_last_of("./\\");
    return unLast != k_unNotFound && svPath[unLast] == '.' ? unLast : k_unNotFound;
}

bool IsRiskyInFileName(char ch) {
    // A plain char may be signed, and bytes from 0x80 up would then compare as negative.
    const auto unByte = static_cast<uint8_t>(ch);
    return unByte < ' ' || unByte >= 0x80 ||
           std::string_view("\"$%&*./:<>?@\\|").find(ch) != k_unNotFound;
}

} // namespace

std::string FixPathSlashes(std::string_view svPath, char chSeparator) {
    std::string sPath(svPath);
    std::ranges::replace_if(sPath, IsSlash, OrNative(chSeparator));
    return sPath;
}

// Drops empty names and ".", and lets each ".." take away the name before it: a/b/../c becomes
// a/c. A relative path keeps the ".." names that lead out of it, while an absolute one that climbs
// above its root gives an empty result.
std::string CompactPath(std::string_view svPath, char chSeparator) {
    chSeparator = OrNative(chSeparator);
    const bool bAbsolute = IsAbsolutePath(svPath);

    std::vector<std::string> names;
    bool bEndsInFolder = false;
    for (std::string& sName : SplitString(FixPathSlashes(svPath, '/'), '/')) {
        bEndsInFolder = sName.empty() || sName == ".";
        if (bEndsInFolder)
            continue;

        // A ".." that took a name away leaves a folder at the end, so a/b/.. becomes a/ with its
        // separator.
        bEndsInFolder = sName == ".." && !names.empty() && names.back() != "..";
        if (bEndsInFolder)
            names.pop_back();
        else if (sName == ".." && bAbsolute)
            return {};
        else
            names.push_back(std::move(sName));
    }

    // A path such as a/.. has no names left but still means the current folder; only empty input
    // stays empty.
    if (names.empty() && !bAbsolute)
        return svPath.empty() ? "" : ".";

    std::string sPath(bAbsolute ? 1 : 0, chSeparator);
    sPath += JoinStrings(names, {&chSeparator, 1});
    // The root already consists of its separator, and a second one would make it //.
    if (bEndsInFolder && !names.empty())
        sPath += chSeparator;
    return sPath;
}

std::string JoinPath(std::string_view svA, std::string_view svB, char chSeparator) {
    if (svA.empty())
        return std::string(svB);
    // For the root this leaves svA empty, and the separator added below restores it: / and a give
    // /a.
    if (IsSlash(svA.back()))
        svA.remove_suffix(1);
    return (std::string(svA) += OrNative(chSeparator)) += svB;
}

std::string JoinPath3(std::string_view svA, std::string_view svB, std::string_view svC,
                      char chSeparator) {
    return JoinPath(JoinPath(svA, svB, chSeparator), svC, chSeparator);
}

std::string JoinPath4(std::string_view svA, std::string_view svB, std::string_view svC,
                      std::string_view svD, char chSeparator) {
    return JoinPath(JoinPath3(svA, svB, svC, chSeparator), svD, chSeparator);
}

bool IsAbsolutePath(std::string_view svPath) {
    return !svPath.empty() && IsSlash(svPath.front());
}

std::string MakeAbsolutePath(std::string_view svPath, std::string_view svBase) {
    if (IsAbsolutePath(svPath))
        return CompactPath(svPath);
    // Without an absolute base the result could not be absolute, so it is empty instead.
    return IsAbsolutePath(svBase) ? CompactPath(JoinPath(svBase, svPath)) : "";
}

bool PathsEqual(std::string_view svA, std::string_view svB) {
    return CompactPath(svA) == CompactPath(svB);
}

std::string StripTrailingSlashes(std::string_view svPath, char chSeparator) {
    // The size test keeps the root, which is a lone separator, from vanishing.
    while (svPath.size() > 1 && svPath.back() == OrNative(chSeparator))
        svPath.remove_suffix(1);
    return std::string(svPath);
}

std::string GetFileName(std::string_view svPath, char chSeparator) {
    const size_t unLast = svPath.rfind(OrNative(chSeparator));
    return std::string(unLast == k_unNotFound ? svPath : svPath.substr(unLast + 1));
}

std::string StripFilename(std::string_view svPath, char chSeparator) {
    // Without a separator rfind gives npos, and substr then keeps the whole text.
    return std::string(svPath.substr(0, svPath.rfind(OrNative(chSeparator))));
}

std::string GetFileExtension(std::string_view svPath) {
    const size_t unDot = FindExtensionDot(svPath);
    return std::string(unDot == k_unNotFound ? "" : svPath.substr(unDot + 1));
}

std::string StripExtension(std::string_view svPath) {
    return std::string(svPath.substr(0, FindExtensionDot(svPath)));
}

std::string SanitizeFileName(std::string_view svName) {
    std::string sName(svName);
    std::ranges::replace_if(sName, IsRiskyInFileName, '_');

    // The replacement took every dot, and the last one is put back unless it opens or closes the
    // name: a.b.txt becomes a_b.txt, and .. becomes __. Each character was replaced by exactly
    // one, so the position found in svName also fits sName.
    const size_t unDot = svName.rfind('.');
    if (unDot != k_unNotFound && unDot != 0 && unDot != svName.size() - 1)
        sName[unDot] = '.';
    return sName;
}

bool IsUrl(std::string_view svText) {
    for (const char* pchScheme : {"http://", "https://", "vr-input-craftyard://", "file://"}) {
        if (StringHasPrefix(svText, pchScheme))
            return true;
    }
    return false;
}

std::string MakeAbsoluteUrl(std::string_view svPathOrUrl, std::string_view svBaseFolder) {
    if (IsUrl(svPathOrUrl))
        return std::string(svPathOrUrl);
    // Empty text is caught here, because MakeAbsolutePath would turn it into the base folder.
    const std::string sPath =
        svPathOrUrl.empty() ? "" : MakeAbsolutePath(svPathOrUrl, svBaseFolder);
    return sPath.empty() ? "" : "file://" + UrlEncode(sPath);
}

std::string FileUrlToPath(std::string_view svUrl) {
    constexpr std::string_view k_svScheme = "file:///";
    if (!StringHasPrefix(svUrl, k_svScheme))
        return {};

    const std::string sPath = FixPathSlashes(UrlDecode(svUrl.substr(k_svScheme.size())));
    return IsAbsolutePath(sPath) ? sPath : GetPathSeparator() + sPath;
}
