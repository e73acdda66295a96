#include "statuspanel/core/startupswitches.h"

#include "vrcore/assert.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <array>

namespace {

enum class EMatch { AnyCase, AsWritten };

struct Switch_t {
    std::string_view svName;
    EMatch eMatch;
};

constexpr std::array k_switches{
    Switch_t{"-resetsettings", EMatch::AnyCase},
    Switch_t{"-resetsystem", EMatch::AnyCase},
    Switch_t{"-norunonce", EMatch::AsWritten},
    Switch_t{"-nokillprocess", EMatch::AsWritten},
    Switch_t{"-language", EMatch::AsWritten},
    Switch_t{"-launchurl", EMatch::AsWritten},
    Switch_t{"-QuarnViveSetup", EMatch::AnyCase},
    Switch_t{"-showstatus", EMatch::AnyCase},
    Switch_t{"-forcestatus", EMatch::AnyCase},
    Switch_t{"-showplayer", EMatch::AnyCase},
    Switch_t{"-showplaylistmenu", EMatch::AnyCase},
    Switch_t{"-playlist", EMatch::AnyCase},
    Switch_t{"-nodismissablewarnings", EMatch::AnyCase},
    Switch_t{"-qss", EMatch::AsWritten},
    Switch_t{"-nomaster", EMatch::AsWritten},
    Switch_t{"-nohome", EMatch::AsWritten},
    Switch_t{"-startupreason", EMatch::AsWritten},
    Switch_t{"-startupappid", EMatch::AsWritten},
    Switch_t{"-startupapptype", EMatch::AsWritten},
    Switch_t{"-startupexename", EMatch::AsWritten},
    Switch_t{"-quarn", EMatch::AsWritten},
    Switch_t{"-tandril", EMatch::AsWritten},
    Switch_t{"-nocompositor", EMatch::AsWritten},
    Switch_t{"-noposewarning", EMatch::AnyCase},
};

const Switch_t& FindSwitch(std::string_view svSwitch) {
    const auto it = std::find_if(k_switches.begin(), k_switches.end(),
                                 [&](const Switch_t& entry) { return entry.svName == svSwitch; });
    VR_ASSERT_MSG(it != k_switches.end(), "Not a switch of the status app: %.*s",
                  static_cast<int>(svSwitch.size()), svSwitch.data());
    return it != k_switches.end() ? *it : k_switches.front();
}

} // namespace

CStartupSwitches::CStartupSwitches(std::vector<std::string> arguments)
    : m_arguments(std::move(arguments)) {}

size_t CStartupSwitches::Find(std::string_view svSwitch) const {
    const Switch_t& entry = FindSwitch(svSwitch);
    const auto it = std::find_if(m_arguments.begin(), m_arguments.end(), [&](const auto& sArg) {
        return entry.eMatch == EMatch::AnyCase ? StringEqualsIgnoreCase(sArg, svSwitch)
                                               : sArg == svSwitch;
    });
    return static_cast<size_t>(it - m_arguments.begin());
}

bool CStartupSwitches::Has(std::string_view svSwitch) const {
    return Find(svSwitch) < m_arguments.size();
}

std::optional<std::string> CStartupSwitches::GetValue(std::string_view svSwitch) const {
    const size_t unIndex = Find(svSwitch);
    if (unIndex + 1 >= m_arguments.size())
        return std::nullopt;
    return m_arguments[unIndex + 1];
}

std::string CStartupSwitches::JoinArguments() const {
    std::string sJoined;
    for (const std::string& sArg : m_arguments) {
        if (!sJoined.empty())
            sJoined += ' ';
        sJoined += sArg;
    }
    return sJoined;
}
