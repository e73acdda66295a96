#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace gpu {

class IContext;

/// Recorded calls, each kept with its arguments in chunks of memory that the arena owns, in the
/// order in which they were added. Adding a call allocates only when the chunk is full, so that a
/// frame's calls fit in one chunk once it is made as large as the last frame's.
class CCommandArena {
public:
    /// The first chunk holds at least that many bytes.
    explicit CCommandArena(size_t unFirstChunkBytes = 0) : m_unNextChunkBytes(unFirstChunkBytes) {}
    CCommandArena(CCommandArena&& other) noexcept;
    CCommandArena& operator=(CCommandArena&& other) noexcept;
    ~CCommandArena();

    /// function(IContext&) is called by each Run.
    template <typename Function>
    void Add(Function&& function) {
        using Call = Call_t<std::decay_t<Function>>;
        static_assert(alignof(Call) <= alignof(std::max_align_t));
        Command_t* pCommand = new (Allocate(sizeof(Call))) Call(std::forward<Function>(function));
        (m_pLast ? m_pLast->pNext : m_pFirst) = pCommand;
        m_pLast = pCommand;
    }

    /// A copy of the bytes that lives as long as the arena, for a call to refer to.
    std::span<const std::byte> Keep(std::span<const std::byte> bytes) {
        if (bytes.empty())
            return {};
        void* pCopy = Allocate(bytes.size());
        std::memcpy(pCopy, bytes.data(), bytes.size());
        return {static_cast<const std::byte*>(pCopy), bytes.size()};
    }

    void Run(IContext& context) const;

    /// What the calls took, padding included: the size to make the next arena's first chunk.
    size_t GetUsedBytes() const { return m_unUsedBytes; }

    /// Ends every call, and keeps the newest chunk, the largest, for the next calls: a list as
    /// long as the last one then needs no allocation.
    void Reset();

private:
    struct Command_t {
        virtual ~Command_t() = default;
        virtual void Run(IContext& context) = 0;
        Command_t* pNext = nullptr;
    };

    template <typename Function>
    struct Call_t final : Command_t {
        explicit Call_t(Function&& call) : function(std::move(call)) {}
        explicit Call_t(const Function& call) : function(call) {}
        void Run(IContext& context) override { function(context); }
        Function function;
    };

    struct Chunk_t;

    void* Allocate(size_t unSize);
    void DestroyCommands();
    void Clear();

    Chunk_t* m_pChunks = nullptr; ///< The newest first.
    Command_t* m_pFirst = nullptr;
    Command_t* m_pLast = nullptr;
    size_t m_unUsedBytes = 0;
    size_t m_unNextChunkBytes;
};

} // namespace gpu
