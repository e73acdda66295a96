#include "support/counting/sentmessages.h"

#include <atomic>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

std::atomic<size_t> g_unSentMessages = 0;

/// A socket that this process accepted bears the name of its listener; one that it connected to
/// another process's listener has none.
bool IsAcceptedSocket(int nSocket) {
    sockaddr_un address{};
    socklen_t unLength = sizeof(address);
    return getsockname(nSocket, reinterpret_cast<sockaddr*>(&address), &unLength) == 0 &&
           address.sun_family == AF_UNIX && unLength > sizeof(address.sun_family);
}

void CountSend(int nSocket) {
    if (!IsAcceptedSocket(nSocket))
        g_unSentMessages.fetch_add(1);
}

template <typename Function_t>
Function_t* FindNext(const char* pchName) {
    return reinterpret_cast<Function_t*>(dlsym(RTLD_NEXT, pchName));
}

} // namespace

size_t support::GetSentMessages() {
    return g_unSentMessages.load();
}

// Exported, so that the loaded libraries call them in place of the C library's.
extern "C" [[gnu::visibility("default")]] ssize_t send(int nSocket, const void* pBytes,
                                                       size_t unSize, int nFlags) {
    static auto* const pfnSend = FindNext<decltype(send)>("send");
    CountSend(nSocket);
    return pfnSend(nSocket, pBytes, unSize, nFlags);
}

extern "C" [[gnu::visibility("default")]] ssize_t sendmsg(int nSocket, const msghdr* pMessage,
                                                          int nFlags) {
    static auto* const pfnSend = FindNext<decltype(sendmsg)>("sendmsg");
    CountSend(nSocket);
    return pfnSend(nSocket, pMessage, nFlags);
}
