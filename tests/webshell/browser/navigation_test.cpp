#include "webshell/browser/viewaddress.h"

#include <gtest/gtest.h>

namespace {

// A page of a view can reach the whole system through its bridge: a view shows the web
// interface's own pages only.
TEST(ViewNavigation, StaysOnTheWebInterface) {
    struct Case_t {
        const char* pchAddress;
        bool bAllowed;
    };
    const Case_t cases[] = {
        {"http://127.0.0.1:27062/dashboard/index.html", true},
        {"http://LOCALHOST:27062/", true},
        {"HTTP://localhost:27062", true},
        {"http://127.0.0.1:27063/", false},
        {"http://127.0.0.1/", false},
        {"http://127.0.0.2:27062/", false},
        {"http://127.0.0.1.evil.example:27062/", false},
        {"http://user@127.0.0.1:27062/", false},
        {"http://evil.example/?http://127.0.0.1:27062/", false},
        {"https://127.0.0.1:27062/", false},
        {"file:///etc/passwd", false},
        {"about:blank", false},
        {"", false},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(IsWebInterfaceAddress(c.pchAddress), c.bAllowed) << c.pchAddress;
}

} // namespace
