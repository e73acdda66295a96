#pragma once

#include <string>

/// Asks the person at the PC a yes/no question.
class ITRLQuestionBox {
public:
    /// True only for yes; a box that cannot be shown answers no.
    virtual bool AskYesNo(const std::string& sTitle, const std::string& sQuestion) = 0;

protected:
    ~ITRLQuestionBox() = default;
};

/// The desktop's question box, in a small window of its own.
class TRLDesktopQuestionBox final : public ITRLQuestionBox {
public:
    bool AskYesNo(const std::string& sTitle, const std::string& sQuestion) override;
};
