#include "support/counting/sentmessages.h"

#include <atomic>
#include <dlfcn.h>
#include <sys/socket.h>

namespace {

std::atomic<size_t> g_unSentMessages = 0;

} // namespace

size_t support::GetSentMessages() {
    return g_unSentMessages.load();
}

// Exported, so that the loaded libraries call it in place of the C library's.
extern "C" [[gnu::visibility("default")]] ssize_t sendmsg(int nSocket, const msghdr* pMessage,
                                                          int nFlags) {
    using Send_t = ssize_t (*)(int, const msghdr*, int);
    static const auto pfnSend = reinterpret_cast<Send_t>(dlsym(RTLD_NEXT, "sendmsg"));
    g_unSentMessages.fetch_add(1);
    return pfnSend(nSocket, pMessage, nFlags);
}
