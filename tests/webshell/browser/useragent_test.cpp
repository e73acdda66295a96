#include "support/gpu/virtualdesktop.h"
#include "webshell/browser/useragent.h"

#include <webkit2/webkit2.h>

#include <gmock/gmock.h>

namespace {

// The engine keeps its own user agent, and says so only on the terminal, when it is given a value
// that is no valid header: the pages would never see ours.
TEST(WebShellUserAgent, IsTakenByTheEngineWithTheHelpersProducts) {
    support::CPrivateFolders folders;
    const support::CVirtualDesktop desktop(folders);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    const std::string sAgent = GetWebShellUserAgent();
    WebKitSettings* pSettings = webkit_settings_new();
    webkit_settings_set_user_agent(pSettings, sAgent.c_str());
    EXPECT_EQ(webkit_settings_get_user_agent(pSettings), sAgent);
    g_object_unref(pSettings);
    EXPECT_THAT(sAgent, testing::HasSubstr("QuarnHtmlApp/1.0 (Standalone, VR)"));
    EXPECT_THAT(sAgent, testing::EndsWith("QuarnHTML/1.0 (Kestrum, WebShell, Wired)"));
}

} // namespace
