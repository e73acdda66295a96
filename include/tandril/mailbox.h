#pragma once

#include <cstdint>

namespace vr {

using MailboxHandle_t = uint64_t;
inline constexpr MailboxHandle_t k_ulInvalidMailbox = 0;
inline constexpr uint32_t k_unMaxMailboxNameLength = 85;

enum EVRMailboxError : int32_t {
    VRMailboxError_None = 0,
    VRMailboxError_NoMessage = 1,
    VRMailboxError_BufferTooSmall = 2,
    VRMailboxError_InvalidHandle = 3,
    VRMailboxError_InvalidArgument = 4,
    VRMailboxError_NoInterface = 5,
    VRMailboxError_InternalFailure = 6,
    VRMailboxError_InvalidName = 7,
    VRMailboxError_NoReturnAddress = 8,
    VRMailboxError_DuplicateName = 9,
    VRMailboxError_Timeout = 10,
    VRMailboxError_ParseFailed = 11,
    VRMailboxError_ReplyRejected = 12,
};

/// Named queues of JSON texts. A name is "group/member", in any case; a message sent to a bare
/// group reaches all of its members.
class IVRMailbox {
public:
    /// A name without '/' is made unique by appending one and the handle. `pchUniqueName` may be
    /// null.
    virtual EVRMailboxError RegisterMailbox(const char* pchName, MailboxHandle_t* pulHandle,
                                            char* pchUniqueName, uint32_t unUniqueNameSize) = 0;
    virtual EVRMailboxError UnregisterMailbox(MailboxHandle_t ulHandle) = 0;
    /// `ulFrom` is `k_ulInvalidMailbox` for a sender without a mailbox.
    virtual EVRMailboxError SendMailboxMessage(MailboxHandle_t ulFrom, const char* pchTo,
                                               const char* pchText) = 0;
    /// Takes the oldest message; one that does not fit stays first in line.
    virtual EVRMailboxError GetNextMessage(MailboxHandle_t ulHandle, char* pchBuffer,
                                           uint32_t unBufferSize, uint32_t* punNeededSize) = 0;

protected:
    ~IVRMailbox() = default;
};

inline constexpr char IVRMailbox_Version[] = "IVRMailbox_002";

} // namespace vr
