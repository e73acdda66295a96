/*
 * Drives a browser through a Python child process, with one line of compact JSON each way: a
 * command goes to its input, and the next line of its output is taken as the answer. Answers carry
 * no id that is checked here, so commands must run one at a time.
 */
#include "browserpage.h"

#include "support/waitfor.h"
#include "vrcore/json.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace support {
namespace {

/// Headless Chromium starts its first page in several seconds on a busy machine.
constexpr os::Duration k_browserPatience = 2 * k_patience;

} // namespace

CBrowserPage::CBrowserPage(const std::string& sProfileFolder)
    : m_driver(
          StartProgram({"/usr/bin/python3", BROWSER_DRIVER, "/usr/bin/chromium", sProfileFolder})) {
}

CBrowserPage::~CBrowserPage() {
    // The driver gets end of input and up to twice k_patience to exit before it is killed.
    m_driver.CloseInput();
    if (!m_driver.Wait(k_browserPatience))
        m_driver.Kill();
}

Json::Value CBrowserPage::Command(const Json::Value& command) {
    m_driver.WriteLine(Json_ToCompactString(command));
    const std::optional<std::string> sAnswer = m_driver.ReadLine(k_browserPatience);
    Json::Value answer;
    if (!sAnswer || Json_ParseString(*sAnswer, answer, nullptr) != JsonResult_Ok) {
        ADD_FAILURE() << "The browser gave no answer to " << Json_ToCompactString(command);
        // Indexing a null value gives null again, so Evaluate then returns null.
        return Json::nullValue;
    }
    // The answer is still returned after the failure, because Click looks for "exception" in it.
    if (answer.isMember("exception"))
        ADD_FAILURE() << answer["exception"].asString();
    return answer;
}

void CBrowserPage::Open(const std::string& sUrl) {
    Json::Value command;
    command["open"] = sUrl;
    Command(command);
}

Json::Value CBrowserPage::Evaluate(const std::string& sScript) {
    Json::Value command;
    command["eval"] = sScript;
    return Command(command)["value"];
}

// Only a boolean true ends the wait, not 1 or a non-empty string. A script that throws adds a
// failure at each poll, even if it would turn true later, so it has to tolerate elements that are
// not there yet.
bool CBrowserPage::WaitUntil(const std::string& sScript) {
    return WaitFor([&] { return Evaluate(sScript) == true; }) ||
           (ADD_FAILURE() << "Never true: " << sScript, false);
}

// Quoting the selector as JSON keeps its own quotes from ending the script's literal. For a box
// 200 wide from x = 100, 0.5 clicks at x = 200.
bool CBrowserPage::Click(const std::string& sSelector, double flAcross) {
    // Where the element is, scrolled into sight: the mouse finds it where a person sees it.
    const Json::Value place =
        Evaluate("(() => { const element = document.querySelector(" +
                 Json_ToCompactString(Json::Value(sSelector)) +
                 "); if (!element) return null; element.scrollIntoView({block: 'center'}); "
                 "const box = element.getBoundingClientRect(); return [box.left + box.width * " +
                 std::to_string(flAcross) + ", box.top + box.height / 2]; })()");
    if (!place.isArray() || place.size() != 2)
        return false;
    Json::Value command;
    command["click"] = place;
    return !Command(command).isMember("exception");
}

void CBrowserPage::PressKey(const std::string& sKey) {
    Json::Value command;
    command["key"] = sKey;
    Command(command);
}

void CBrowserPage::Screenshot(const std::string& sName) {
    std::filesystem::create_directories(SCREENSHOT_FOLDER);
    Json::Value command;
    command["screenshot"] = std::string(SCREENSHOT_FOLDER) + "/" + sName + ".png";
    Command(command);
}

std::vector<std::string> CBrowserPage::Errors() {
    Json::Value command;
    command["errors"] = true;
    return JsonAsStrings(Command(command)["errors"]);
}

} // namespace support
