#include "vrcore/commandline.h"

#include "os/process.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <functional>

std::vector<std::string> SplitArguments(std::string_view svArguments) {
    std::vector<std::string> arguments;
    bool bInArgument = false;
    bool bInQuotes = false;
    for (size_t i = 0; i < svArguments.size(); ++i) {
        const char ch = svArguments[i];
        if (!bInQuotes && k_svWhiteSpace.find(ch) != std::string_view::npos) {
            bInArgument = false;
            continue;
        }
        if (!std::exchange(bInArgument, true))
            arguments.emplace_back();

        if (svArguments.substr(i).starts_with("\\\""))
            arguments.back() += svArguments[++i];
        else if (ch == '"')
            bInQuotes = !bInQuotes;
        else
            arguments.back() += ch;
    }
    return arguments;
}

void GetCommandLineArgsUtf8(std::vector<std::string>& arguments) {
    if (auto own = os::GetProcessArguments(os::GetCurrentProcessId()); !own.empty())
        arguments = std::move(own);
}

CCommandLine::CCommandLine() {
    GetCommandLineArgsUtf8(m_arguments);
    if (!m_arguments.empty())
        m_arguments.erase(m_arguments.begin());
}

size_t CCommandLine::Find(std::string_view svOption) const {
    const auto isOption = std::bind_front(StringEqualsIgnoreCase, svOption);
    return std::ranges::find_if(m_arguments, isOption) - m_arguments.begin();
}

bool CCommandLine::Has(std::string_view svOption) const {
    return Find(svOption) < m_arguments.size();
}

std::optional<std::string> CCommandLine::GetValue(std::string_view svOption) const {
    const size_t unValue = Find(svOption) + 1;
    return unValue < m_arguments.size() ? std::optional(m_arguments[unValue]) : std::nullopt;
}
