/*
 * Asks the user to pick one of several choices by running a separate program and reading its
 * answer from a pipe. AskForChoice builds the arguments, starts the program with the pipe as its
 * output, reads to the end, waits for the exit and accepts the number only if it was among the
 * choices offered. Exit status 1 gives no value and no problem text; other failures give no value
 * and fill psProblem.
 */
#include "os/display/choicebox.h"

#include "os/filedescriptor.h"
#include "os/files.h"
#include "os/library.h"
#include "os/process.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace os {

namespace {

constexpr const char* k_pchChoiceProgram = "choicebox";

/// The box is shown by a program of ours beside this module. The library forks to show it, and a
/// fork of a process with other threads keeps whatever locks they held at that moment (the
/// allocator's, the X library's) locked for ever.
std::string ChoiceProgramPath() {
    std::string sModule = GetThisModulePath();
    // "/opt/app/libx.so" becomes "/opt/app/"; without a slash, npos + 1 wraps to 0 and the bare
    // program name remains.
    sModule.resize(sModule.find_last_of('/') + 1);
    return sModule + k_pchChoiceProgram;
}

std::vector<std::string> MakeArguments(const std::string& sTitle, const std::string& sText,
                                       std::span<const Choice_t> choices,
                                       std::optional<int32_t> nReturnChoice) {
    // The fourth argument is empty when there is no return choice, so that the pairs of id and
    // label start at the fifth either way.
    std::vector<std::string> arguments{ChoiceProgramPath(), sTitle, sText,
                                       nReturnChoice ? std::to_string(*nReturnChoice) : ""};
    for (const Choice_t& choice : choices) {
        arguments.push_back(std::to_string(choice.nId));
        arguments.push_back(choice.sLabel);
    }
    return arguments;
}

std::optional<int32_t> ParseChoice(const std::string& sOutput) {
    int32_t nChosen = 0;
    const char* pchEnd = sOutput.data() + sOutput.size();
    const auto [pchParsed, error] = std::from_chars(sOutput.data(), pchEnd, nChosen);
    // Accepts "7" and "7\n" as 7, but neither empty output nor "7x".
    if (error != std::errc() || pchParsed == sOutput.data() ||
        std::string_view(pchParsed, pchEnd).find_first_not_of('\n') != std::string_view::npos)
        return std::nullopt;
    return nChosen;
}

void SetProblem(std::string* psProblem, std::string sProblem) {
    if (psProblem)
        *psProblem = std::move(sProblem);
}

} // namespace

std::optional<int32_t> AskForChoice(const std::string& sTitle, const std::string& sText,
                                    std::span<const Choice_t> choices,
                                    std::optional<int32_t> nReturnChoice, std::string* psProblem) {
    SetProblem(psProblem, "");
    auto pipe = CreatePipe();
    if (!pipe) {
        SetProblem(psProblem, "no pipe for the choice: " + pipe.Error().Text());
        return std::nullopt;
    }
    const std::vector<std::string> arguments = MakeArguments(sTitle, sText, choices, nReturnChoice);
    auto process = CProcess::Spawn({.arguments = arguments, .nOutput = pipe->writeEnd.Get()});
    if (!process) {
        SetProblem(psProblem, "cannot start " + arguments.front() + ": " + process.Error().Text());
        return std::nullopt;
    }
    // While this process holds a write end, the pipe never reports its end, and the read below
    // would hang after the child is done. Reading comes before waiting, because a child that fills
    // the pipe blocks until someone reads.
    pipe->writeEnd.Close();
    const auto sOutput = ReadToEnd(pipe->readEnd);
    process->WaitForExit();
    const std::optional<int> nStatus = process->ExitStatus();
    if (nStatus != 0 || !sOutput) {
        // 1 is the program's own "nothing chosen": the window was closed or there is no desktop.
        if (nStatus != 1)
            SetProblem(psProblem, arguments.front() + " ended with status " +
                                      (nStatus ? std::to_string(*nStatus) : "unknown"));
        return std::nullopt;
    }
    const std::optional<int32_t> nChosen = ParseChoice(*sOutput);
    if (!nChosen ||
        std::ranges::none_of(choices, [&](const Choice_t& c) { return c.nId == *nChosen; })) {
        SetProblem(psProblem,
                   arguments.front() + " answered \"" + *sOutput + "\", no choice offered");
        return std::nullopt;
    }
    return nChosen;
}

} // namespace os
