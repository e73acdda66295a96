#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Splits at white space outside double quotes, and drops the quotes. \" is a quote of its own.
/// Nothing else is special: no shell ever sees the text.
std::vector<std::string> SplitArguments(std::string_view svArguments);

/// The arguments that this process was started with, the program first. Works in a library too.
void GetCommandLineArgsUtf8(std::vector<std::string>& arguments);

/// Looks options up in a program's arguments, without regard to case.
class CCommandLine {
public:
    /// Without the program.
    explicit CCommandLine(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

    /// Those of this process.
    CCommandLine();

    const std::vector<std::string>& GetArguments() const { return m_arguments; }

    /// The option is given with its dashes.
    bool Has(std::string_view svOption) const;

    /// The argument after the option's first occurrence.
    std::optional<std::string> GetValue(std::string_view svOption) const;

private:
    size_t Find(std::string_view svOption) const;

    std::vector<std::string> m_arguments;
};
