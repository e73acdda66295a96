#include "os/urlscheme.h"

#include "os/files.h"
#include "os/folders.h"
#include "os/process.h"

#include <cerrno>
#include <chrono>
#include <string_view>

namespace os {
namespace {

constexpr std::chrono::seconds k_toolPatience{5};

/// As one argument of an Exec line, whose escapes are undone twice. An argument without reserved
/// characters stays bare, as simple openers take the Exec line's first word as it stands.
std::string QuoteArgument(const std::string& sArgument) {
    constexpr std::string_view k_svReserved = " \t\n\"'\\><~|&;$*?#()`%";
    if (!sArgument.empty() && sArgument.find_first_of(k_svReserved) == std::string::npos)
        return sArgument;
    std::string sQuoted = "\"";
    for (const char ch : sArgument) {
        if (ch == '\\')
            sQuoted += "\\\\\\";
        else if (ch == '"' || ch == '`' || ch == '$')
            sQuoted += "\\\\";
        else if (ch == '%')
            sQuoted += '%';
        sQuoted += ch;
    }
    return sQuoted + '"';
}

} // namespace

CStatus RegisterUrlScheme(const std::string& sScheme, const std::string& sName,
                          const std::string& sProgram) {
    const std::string sData = GetDataFolder();
    if (sData.empty() || sProgram.find('\n') != std::string::npos)
        return CError(EINVAL);
    const std::string sFolder = sData + "/applications/";
    for (size_t unEnd = 0; (unEnd = sFolder.find('/', unEnd + 1)) != std::string::npos;)
        static_cast<void>(CreateFolder(sFolder.substr(0, unEnd)));

    const std::string sEntry = sScheme + "-url-handler.desktop";
    const std::string sType = "x-scheme-handler/" + sScheme;
    if (const CStatus written = ReplaceFile(
            sFolder + sEntry, "[Desktop Entry]\nType=Application\nNoDisplay=true\nName=" + sName +
                                  "\nTryExec=" + sProgram + "\nExec=" + QuoteArgument(sProgram) +
                                  " %u\nMimeType=" + sType + ";\n");
        !written)
        return written;

    // Run to its end: another tool that rewrites the same list of default programs meanwhile, as
    // the next registration's does, would lose one of the two entries.
    auto tool =
        CProcess::Spawn({.arguments = {"xdg-mime", "default", sEntry, sType}, .bDetached = true});
    if (!tool)
        return tool.Error();
    return tool->WaitForExit(k_toolPatience) ? CStatus() : CError(ETIMEDOUT);
}

} // namespace os
