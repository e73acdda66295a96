#pragma once

#include "tandril/geometry.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

/// Thrown by a command that cannot do as asked. Its text becomes the response.
class CRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The words of a request that are yet to be read. A missing or malformed one is a CRequestError.
class CArguments {
public:
    explicit CArguments(std::string_view svText);

    bool IsEmpty() const { return m_svRest.empty(); }
    void ExpectEnd() const;

    std::string TakeWord();
    /// Takes the next word only if it is this one.
    bool TakeIf(std::string_view svWord);
    /// All that is left, with its blanks.
    std::string TakeRest();

    /// May be "nan" or "inf".
    double TakeNumber();
    double TakeNumber(double flMin, double flMax);
    vr::HmdVector3d_t TakeVector();

    /// "on" or "1", "off" or "0".
    bool TakeSwitch();

private:
    std::string_view m_svRest;
};

/// The debug requests of one device: a command's name, then its arguments, parted by blanks.
class CDebugCommands {
public:
    /// Returns the response; an empty one becomes "ok". It reads all arguments before it acts.
    using Handler = std::function<std::string(CArguments& arguments)>;

    void Add(std::string sName, std::string sArguments, Handler handler);

    /// A failure is answered with "error: " and the reason.
    std::string Run(std::string_view svRequest) const;

private:
    struct Command_t {
        std::string sArguments;
        Handler handler;
    };

    std::string ListCommands() const;

    std::map<std::string, Command_t> m_commands;
};
