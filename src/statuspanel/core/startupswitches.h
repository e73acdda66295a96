#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The status app's own command-line switches. A switch is a whole argument; some are matched in
/// any case, the others only as written, and a value is the argument after the switch.
class CStartupSwitches {
public:
    /// Without the program's name.
    explicit CStartupSwitches(std::vector<std::string> arguments);

    const std::vector<std::string>& GetArguments() const { return m_arguments; }

    /// The switch must be one of the table's, with its dash.
    bool Has(std::string_view svSwitch) const;

    /// Nothing when the switch is missing or is the last argument.
    std::optional<std::string> GetValue(std::string_view svSwitch) const;

    /// The arguments joined by single blanks, as a second start forwards them.
    std::string JoinArguments() const;

private:
    size_t Find(std::string_view svSwitch) const;

    std::vector<std::string> m_arguments;
};
