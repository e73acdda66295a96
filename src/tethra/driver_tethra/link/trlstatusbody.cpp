/*
 * Finds the status body inside a received metadata record and returns it as a copied head and
 * three spans. The checks run from the outside in: each length is held against the payload before
 * the bytes it covers are read, and the first failure returns nothing, with a reason if the caller
 * wants one. The spans point into the caller's record, so the body must not outlive it.
 */
#include "tethra/driver_tethra/link/trlstatusbody.h"

#include <cstring>

std::optional<TRLStatusBody_t> TRLReadStatusBody(const TRLRecord_t& record,
                                                 std::string_view* psvReason) {
    using namespace TRLStatusLayout;
    const auto Refuse = [&](std::string_view svReason) -> std::optional<TRLStatusBody_t> {
        if (psvReason)
            *psvReason = svReason;
        return std::nullopt;
    };
    const std::span<const std::byte> payload = record.Payload();
    if (record.header.unClass != TRLRecordClass_Video ||
        record.header.unType != TRLVideoRecord_Metadata)
        return Refuse("not a metadata record");
    constexpr size_t k_unSizeOffset = offsetof(TRLFrameMetadata_t, usDescriptionSize);
    if (payload.size() < k_unSizeOffset + sizeof(uint16_t))
        return Refuse("too short for its description size");
    uint16_t usDescriptionSize = 0;
    std::memcpy(&usDescriptionSize, payload.data() + k_unSizeOffset, sizeof(usDescriptionSize));
    // The size comes from the sender and moves everything after it, so only 240 and 340 pass.
    if (usDescriptionSize != k_usFrameDescriptionShortSize &&
        usDescriptionSize != sizeof(TRLFrameDescription_t))
        return Refuse("an unknown description size");
    // With the short description the head starts at 32 + 240 = 272, so the payload must reach 288
    // bytes.
    const size_t unHeadAt = offsetof(TRLFrameMetadata_t, description) + usDescriptionSize;
    if (payload.size() < unHeadAt + sizeof(TRLStatusHead_t))
        return Refuse("too short for its status head");
    TRLStatusBody_t body{};
    std::memcpy(&body.head, payload.data() + unHeadAt, sizeof(body.head));
    if (body.head.unKind != TRLStatusHead_t::k_unKind)
        return Refuse("not a status head");
    if (body.head.unStatisticsCount > k_unMaxStatistics ||
        body.head.unDebugEventCount > k_unMaxDebugEvents)
        return Refuse("more statistics or events than a body holds");
    const size_t unStatistics = body.head.unStatisticsCount * k_unStatisticsRecordBytes;
    const size_t unEvents = body.head.unDebugEventCount * k_unDebugEventBytes;
    // One statistics record, two events and 5 value bytes make 16 + 32 + 16 + 5 = 69; behind a
    // short description the payload then needs 341 bytes. A longer payload passes and its excess
    // is ignored.
    const size_t unBody =
        sizeof(TRLStatusHead_t) + unStatistics + unEvents + body.head.unValueBytes;
    if (payload.size() < unHeadAt + unBody)
        return Refuse("shorter than its status body");
    const std::span<const std::byte> rest = payload.subspan(unHeadAt + sizeof(TRLStatusHead_t));
    body.statistics = rest.first(unStatistics);
    body.debugEvents = rest.subspan(unStatistics, unEvents);
    body.values = rest.subspan(unStatistics + unEvents, body.head.unValueBytes);
    return body;
}
