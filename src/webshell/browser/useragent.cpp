#include "webshell/browser/useragent.h"

#include <webkit2/webkit2.h>

#include <sys/utsname.h>

#include <cstdio>

std::string GetWebShellUserAgent() {
    utsname system{};
    const char* pchSystem = uname(&system) == 0 ? system.sysname : "Linux";
    char rchAgent[2048];
    // The engine takes only a valid header value, where products are separated by blanks alone:
    // with a comma after the helper's product it would keep its own user agent instead.
    std::snprintf(rchAgent, sizeof(rchAgent),
                  "Mozilla/5.0 (%s; en-US;) AppleWebKit/%u.%u (KHTML, like Gecko) "
                  "QuarnHtmlApp/1.%s (%s, VR) QuarnHTML/1.0 (Kestrum, WebShell, Wired)",
                  pchSystem, webkit_get_major_version(), webkit_get_minor_version(), "0",
                  "Standalone");
    return rchAgent;
}
