#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/// What a work item of the session's events thread does.
enum ETRLWorkItemKind : uint8_t {
    TRLWorkItem_Tick = 1,            ///< every 1 ms: links, retransmits, audio, connection activity
    TRLWorkItem_DebugRefresh = 2,    ///< after each tracking record
    TRLWorkItem_WatchStep = 3,       ///< file watches; queues the one-second item
    TRLWorkItem_OneSecond = 4,       ///< once a second; nobody handles it yet
    TRLWorkItem_StartAudio = 5,      ///< retried every second until the audio bridge starts
    TRLWorkItem_ConnectionState = 6, ///< data[0]: the connection became active (1) or not (0)
};

/// One timed job of the events thread, 16 bytes as the session has always kept them.
struct TRLWorkItem_t {
    uint8_t unKind = 0;
    uint8_t unused[3] = {};
    /// The low 32 bits of TRLGetMicroseconds; compared by signed difference, so it may wrap.
    uint32_t unDueTime = 0;
    std::array<uint8_t, 8> data = {};
};
static_assert(sizeof(TRLWorkItem_t) == 16);
static_assert(offsetof(TRLWorkItem_t, unDueTime) == 4);
static_assert(offsetof(TRLWorkItem_t, data) == 8);
