/*
 * Splits a text request into words and runs the command that the first one names. CArguments keeps
 * a trimmed view of what is unread, and each successful Take shortens it. Problems are thrown as
 * CRequestError and become an answer in Run, so handlers need no error path of their own. The view
 * does not own its text, which must outlive it.
 */
#include "driver_null/debugcommands.h"

#include "vrcore/strings.h"

#include <charconv>
#include <utility>

CArguments::CArguments(std::string_view svText) : m_svRest(TrimString(svText)) {}

void CArguments::ExpectEnd() const {
    if (!IsEmpty())
        throw CRequestError("too many arguments");
}

std::string CArguments::TakeWord() {
    // The last word has no blank after it; npos then makes substr take all the rest.
    const std::string_view svWord = m_svRest.substr(0, m_svRest.find_first_of(k_svWhiteSpace));
    if (svWord.empty())
        throw CRequestError("too few arguments");
    m_svRest = TrimString(m_svRest.substr(svWord.size()));
    return std::string(svWord);
}

bool CArguments::TakeIf(std::string_view svWord) {
    // Tries on a copy, so that a word that does not match stays unread. TakeWord throws at the end
    // of the text, hence the test for emptiness first.
    CArguments after = *this;
    if (IsEmpty() || after.TakeWord() != svWord)
        return false;
    *this = after;
    return true;
}

std::string CArguments::TakeRest() {
    if (IsEmpty())
        throw CRequestError("too few arguments");
    return std::string(std::exchange(m_svRest, {}));
}

double CArguments::TakeNumber() {
    const std::string sWord = TakeWord();
    double flNumber = 0;
    const auto [pchEnd, error] =
        std::from_chars(sWord.data(), sWord.data() + sWord.size(), flNumber);
    // The whole word must be used up: "12abc" stops at the "a" and is refused. So is "1e999", as
    // out of range.
    if (error != std::errc() || *pchEnd != '\0')
        throw CRequestError("'" + sWord + "' is no number");
    return flNumber;
}

double CArguments::TakeNumber(double flMin, double flMax) {
    const double flNumber = TakeNumber();
    // Negated so that "nan", which compares false with everything, is refused.
    if (!(flNumber >= flMin && flNumber <= flMax))
        throw CRequestError(FormatString("%g is not from %g to %g", flNumber, flMin, flMax));
    return flNumber;
}

vr::HmdVector3d_t CArguments::TakeVector() {
    // Braces guarantee evaluation from left to right, so the words are read as x, y, z.
    return {{TakeNumber(), TakeNumber(), TakeNumber()}};
}

bool CArguments::TakeSwitch() {
    if (TakeIf("on") || TakeIf("1"))
        return true;
    if (TakeIf("off") || TakeIf("0"))
        return false;
    throw CRequestError("expected on or off");
}

void CDebugCommands::Add(std::string sName, std::string sArguments, Handler handler) {
    // A second command of the same name replaces the first.
    m_commands[std::move(sName)] = {std::move(sArguments), std::move(handler)};
}

std::string CDebugCommands::Run(std::string_view svRequest) const {
    CArguments arguments(svRequest);
    if (arguments.IsEmpty() || arguments.TakeIf("help"))
        return ListCommands();

    // Cannot throw outside the try block, since the request is known not to be empty.
    const std::string sName = arguments.TakeWord();
    const auto command = m_commands.find(sName);
    if (command == m_commands.end())
        return "error: unknown request '" + sName + "'; try help";
    try {
        const std::string sResponse = command->second.handler(arguments);
        return sResponse.empty() ? "ok" : sResponse;
    } catch (const CRequestError& error) {
        // The command's argument list is added as a reminder of its usage.
        return FormatString("error: %s (%s %s)", error.what(), sName.c_str(),
                            command->second.sArguments.c_str());
    }
}

std::string CDebugCommands::ListCommands() const {
    std::string sList;
    for (const auto& [sName, command] : m_commands)
        sList += "\n" + sName + " " + command.sArguments;
    return "requests:" + sList;
}
