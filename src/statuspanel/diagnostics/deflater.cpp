/*
 * Turns a stream of bytes into one raw deflate stream, with no header or checksum around it.
 * Compress resets the state and lets Run pull input into a sliding window, find earlier copies of
 * the current string through hash chains and record literals and matches as symbols. When a block
 * is full, FlushBlock compares the sizes of its possible encodings and writes one as bits, which
 * collect in a buffer and leave in pieces. All stages share one State_t, so Reset must come first,
 * and a failed read or write sets a flag that ends the run.
 */
#include "deflater.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <queue>
#include <vector>

namespace {

constexpr int k_nWindowSize = 32768;
constexpr int k_nMinMatch = 3;
constexpr int k_nMaxMatch = 258;
// Enough input ahead of the current string to find a match of the longest length and to hash the
// string that follows it.
constexpr int k_nMinLookahead = k_nMaxMatch + k_nMinMatch + 1;
// A match may reach back 32,506 bytes, 262 less than the window, so that everything in reach
// survives a slide: at nStart 65,274 the lowest position in reach is 32,768, the first byte that
// Slide keeps.
constexpr int k_nMaxDistance = k_nWindowSize - k_nMinLookahead;
constexpr int k_nHashBits = 15;
constexpr int k_nHashSize = 1 << k_nHashBits;
// Position 0 is a real place in the window, so the empty mark has to lie below it.
constexpr int k_nNoPosition = -1;

// Level 8: a match at least this long is searched a quarter as deep ...
constexpr int k_nGoodMatch = 32;
// ... a match at least this long is taken without looking at the next string ...
constexpr int k_nMaxLazy = 128;
// ... a match this long ends the search, and no chain is followed further than this.
constexpr int k_nNiceMatch = 258;
constexpr int k_nMaxChain = 1024;
// A 3-byte match further back than this costs more than its three literals.
constexpr int k_nTooFar = 4096;

constexpr int k_nMaxSymbols = 32767;
constexpr int k_nMaxBlockMatches = 32768;
constexpr int k_nBlockCheckInterval = 4096;

// The 256 byte values, the end of block and 29 length codes.
constexpr int k_nLiteralCodes = 286;
constexpr int k_nEndOfBlock = 256;
constexpr int k_nDistanceCodes = 30;
constexpr int k_nCodeLengthCodes = 19;
constexpr int k_nMaxCodeBits = 15;
// Deflate sends these lengths in 3 bits, so they cannot exceed 7.
constexpr int k_nMaxCodeLengthBits = 7;
constexpr size_t k_unOutputPiece = 16384;
// A stored block gives its length in 16 bits.
constexpr int k_nStoredMax = 65535;

// Serves lengths and distances alike. A value is sent as its code, followed by its offset from
// nBase in nExtraBits: length 20 is entry 12, whose base is 19, with the offset 1 in 2 bits.
struct LengthCode_t {
    int nBase;
    int nExtraBits;
};

// Codes 257 to 285 by their first length and extra bits.
constexpr std::array<LengthCode_t, 29> k_lengthCodes{{
    {3, 0},  {4, 0},  {5, 0},  {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},  {11, 1},  {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},  {51, 3},  {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0},
}};

// Indexed by distance code: distance 100 is code 13, base 97, with the offset 3 in 5 bits.
constexpr std::array<LengthCode_t, k_nDistanceCodes> k_distanceCodes{{
    {1, 0},     {2, 0},     {3, 0},     {4, 0},      {5, 1},      {7, 1},
    {9, 2},     {13, 2},    {17, 3},    {25, 3},     {33, 4},     {49, 4},
    {65, 5},    {97, 5},    {129, 6},   {193, 6},    {257, 7},    {385, 7},
    {513, 8},   {769, 8},   {1025, 9},  {1537, 9},   {2049, 10},  {3073, 10},
    {4097, 11}, {6145, 11}, {8193, 12}, {12289, 12}, {16385, 13}, {24577, 13},
}};

// The format fixes this order. Lengths that are seldom used come last, so that FlushBlock can
// leave out the zeros at the end.
constexpr std::array<int, k_nCodeLengthCodes> k_codeLengthOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

/// Code of each value from 0 to nMax, by the table's first values.
template <size_t N>
std::vector<uint8_t> CodeLookup(const std::array<LengthCode_t, N>& table, int nMax) {
    std::vector<uint8_t> lookup(static_cast<size_t>(nMax) + 1, 0);
    size_t unCode = 0;
    for (int nValue = table[0].nBase; nValue <= nMax; ++nValue) {
        // Moves on as soon as the next entry's base is reached, so length 258 gets the last entry,
        // which has no extra bits, and not 227 plus 31.
        while (unCode + 1 < N && table[unCode + 1].nBase <= nValue)
            ++unCode;
        lookup[static_cast<size_t>(nValue)] = static_cast<uint8_t>(unCode);
    }
    return lookup;
}

int LengthCodeIndex(int nLength) {
    static const std::vector<uint8_t> s_lookup = CodeLookup(k_lengthCodes, k_nMaxMatch);
    return s_lookup[static_cast<size_t>(nLength)];
}

int DistanceCodeIndex(int nDistance) {
    static const std::vector<uint8_t> s_lookup = CodeLookup(k_distanceCodes, k_nWindowSize);
    return s_lookup[static_cast<size_t>(nDistance)];
}

/// Code lengths of a Huffman code for the frequencies, none longer than nMaxBits. Symbols of
/// frequency 0 get no code; at least two symbols get one, so that every code is complete.
std::vector<uint8_t> BuildCodeLengths(std::vector<uint32_t> frequencies, int nMaxBits) {
    const size_t unSymbols = frequencies.size();
    size_t unUsed = std::count_if(frequencies.begin(), frequencies.end(),
                                  [](uint32_t unFrequency) { return unFrequency != 0; });
    // The padding changes only this function's own copy. The caller still counts the added symbols
    // as unused, so they add nothing to its size sums. A block without matches gets distance codes
    // 0 and 1, one bit each.
    for (size_t unSymbol = 0; unUsed < 2 && unSymbol < unSymbols; ++unSymbol) {
        if (frequencies[unSymbol] == 0) {
            frequencies[unSymbol] = 1;
            ++unUsed;
        }
    }
    // Leaves first, then inner nodes; each node knows its parent.
    struct Node_t {
        uint64_t ulWeight;
        int nParent;
    };
    std::vector<Node_t> nodes;
    std::vector<int> leafOf(unSymbols, -1);
    using Entry_t = std::pair<uint64_t, int>;
    // The lightest node is on top. Among equal weights the older node comes first, so leaves go
    // before inner nodes, which keeps the tree shallow.
    std::priority_queue<Entry_t, std::vector<Entry_t>, std::greater<>> queue;
    for (size_t unSymbol = 0; unSymbol < unSymbols; ++unSymbol) {
        if (frequencies[unSymbol] == 0)
            continue;
        leafOf[unSymbol] = static_cast<int>(nodes.size());
        queue.emplace(frequencies[unSymbol], static_cast<int>(nodes.size()));
        nodes.push_back({frequencies[unSymbol], -1});
    }
    // Joins the two lightest nodes under a new parent until only the root is left.
    while (queue.size() > 1) {
        const Entry_t first = queue.top();
        queue.pop();
        const Entry_t second = queue.top();
        queue.pop();
        const int nParent = static_cast<int>(nodes.size());
        nodes.push_back({first.first + second.first, -1});
        nodes[first.second].nParent = nParent;
        nodes[second.second].nParent = nParent;
        queue.emplace(first.first + second.first, nParent);
    }
    std::vector<int> depth(nodes.size(), 0);
    // A parent is added after its children, so going down from the root, which is the last node,
    // finds the parent's depth already set.
    for (int nNode = static_cast<int>(nodes.size()) - 2; nNode >= 0; --nNode)
        depth[nNode] = depth[nodes[nNode].nParent] + 1;

    // Too long codes are cut to the limit, and the code is made complete again by lengthening
    // the shortest codes that can give room.
    std::vector<int> countOfLength(nMaxBits + 1, 0);
    for (size_t unSymbol = 0; unSymbol < unSymbols; ++unSymbol) {
        if (leafOf[unSymbol] >= 0)
            ++countOfLength[std::min(depth[leafOf[unSymbol]], nMaxBits)];
    }
    // Adds up the code space in units of one code of nMaxBits; a complete code comes to exactly 1
    // << nMaxBits.
    uint64_t ulKraft = 0;
    for (int nBits = 1; nBits <= nMaxBits; ++nBits)
        ulKraft += static_cast<uint64_t>(countOfLength[nBits]) << (nMaxBits - nBits);
    // Each round drops one code of the limit's length and splits the longest shorter code into two
    // that are one bit longer. The number of codes stays the same and the sum falls by one. With a
    // limit of 3, the depths 1, 2, 3, 4, 4 give the counts 1, 1, 3 and the sum 4 + 2 + 3 = 9; one
    // round makes them 1, 0, 4 with the sum 8.
    while (ulKraft > (1ull << nMaxBits)) {
        --countOfLength[nMaxBits];
        for (int nBits = nMaxBits - 1; nBits > 0; --nBits) {
            if (countOfLength[nBits] != 0) {
                --countOfLength[nBits];
                countOfLength[nBits + 1] += 2;
                break;
            }
        }
        --ulKraft;
    }
    // The most frequent symbols take the shortest lengths.
    std::vector<int> order;
    for (size_t unSymbol = 0; unSymbol < unSymbols; ++unSymbol) {
        if (leafOf[unSymbol] >= 0)
            order.push_back(static_cast<int>(unSymbol));
    }
    // The sort is stable, so symbols of equal frequency stay in numeric order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return frequencies[a] > frequencies[b]; });
    std::vector<uint8_t> lengths(unSymbols, 0);
    size_t unNext = 0;
    for (int nBits = 1; nBits <= nMaxBits; ++nBits) {
        for (int n = 0; n < countOfLength[nBits]; ++n)
            lengths[order[unNext++]] = static_cast<uint8_t>(nBits);
    }
    return lengths;
}

/// Canonical codes for the lengths, bit-reversed, since deflate sends codes from their top bit
/// into a stream that fills bytes from their bottom bit.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    std::array<uint16_t, k_nMaxCodeBits + 2> count{};
    for (uint8_t unLength : lengths)
        ++count[unLength];
    // Symbols without a code must not shift the first code of length 1.
    count[0] = 0;
    std::array<uint16_t, k_nMaxCodeBits + 2> next{};
    uint32_t unCode = 0;
    for (int nBits = 1; nBits <= k_nMaxCodeBits; ++nBits) {
        // The first code of a length is one past the last of the length before, with a zero bit
        // appended. Lengths 2, 1, 3, 3 give the first codes 0, 2 and 6, so the symbols get 10, 0,
        // 110 and 111 in binary, stored reversed as 01, 0, 011 and 111.
        unCode = (unCode + count[nBits - 1]) << 1;
        next[nBits] = static_cast<uint16_t>(unCode);
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (size_t unSymbol = 0; unSymbol < lengths.size(); ++unSymbol) {
        const int nBits = lengths[unSymbol];
        if (nBits == 0)
            continue;
        uint32_t unValue = next[nBits]++;
        uint32_t unReversed = 0;
        for (int n = 0; n < nBits; ++n, unValue >>= 1)
            unReversed = (unReversed << 1) | (unValue & 1);
        codes[unSymbol] = static_cast<uint16_t>(unReversed);
    }
    return codes;
}

struct Code_t {
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> codes;
};

// The format fixes these codes, so no table is sent with them. Symbols 286 and 287 never occur but
// must be counted: with them there are 152 codes of 8 bits and the 9-bit codes start at twice 48 +
// 152, which is 400; without them they would start at 396.
Code_t FixedLiteralCode() {
    Code_t code;
    code.lengths.resize(288);
    for (int n = 0; n < 288; ++n)
        code.lengths[n] = n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8;
    code.codes = CanonicalCodes(code.lengths);
    return code;
}

Code_t FixedDistanceCode() {
    Code_t code;
    code.lengths.assign(k_nDistanceCodes, 5);
    code.codes = CanonicalCodes(code.lengths);
    return code;
}

/// One run of the code-length alphabet: a length (0 to 15) or a repeat code (16 to 18) with the
/// value of its extra bits.
struct LengthRun_t {
    uint8_t unSymbol;
    uint8_t unExtra;
};

// Symbol 18 stands for 11 to 138 zeros, 17 for 3 to 10 zeros and 16 for 3 to 6 repeats of the
// length before it, which is why a run of another length first sends that length plainly. Eight 5s
// become 5, a 16 for six more, and 5; 140 zeros become an 18 for 138 and two plain zeros.
std::vector<LengthRun_t> RunLengthCode(const std::vector<uint8_t>& lengths) {
    std::vector<LengthRun_t> runs;
    for (size_t unStart = 0; unStart < lengths.size();) {
        const uint8_t unLength = lengths[unStart];
        size_t unEnd = unStart;
        while (unEnd < lengths.size() && lengths[unEnd] == unLength)
            ++unEnd;
        size_t unLeft = unEnd - unStart;
        if (unLength == 0) {
            while (unLeft >= 11) {
                const size_t unTake = std::min<size_t>(unLeft, 138);
                runs.push_back({18, static_cast<uint8_t>(unTake - 11)});
                unLeft -= unTake;
            }
            if (unLeft >= 3) {
                runs.push_back({17, static_cast<uint8_t>(unLeft - 3)});
                unLeft = 0;
            }
        } else {
            runs.push_back({unLength, 0});
            --unLeft;
            while (unLeft >= 3) {
                const size_t unTake = std::min<size_t>(unLeft, 6);
                runs.push_back({16, static_cast<uint8_t>(unTake - 3)});
                unLeft -= unTake;
            }
        }
        for (; unLeft > 0; --unLeft)
            runs.push_back({unLength, 0});
        unStart = unEnd;
    }
    return runs;
}

// For symbols 16, 17 and 18, indexed by the symbol less 16.
constexpr std::array<int, 3> k_repeatExtraBits{2, 3, 7};

} // namespace

// Holds all that one run works on. Positions are window indices and change when the window slides,
// so a new field that keeps one must be moved in Slide as nStart, nMatchStart, lBlockStart and the
// hash chains are.
struct CDeflater::State_t {
    // Two windows, so that the newer half can slide down; the tail lets a match run past the
    // input's end without a bounds test, and is never counted.
    std::vector<uint8_t> window = std::vector<uint8_t>(2 * k_nWindowSize + k_nMaxMatch, 0);
    // Newest position for each hash value. From there, previous leads to the next older position
    // with the same hash; its index is the position modulo the window size.
    std::vector<int32_t> head = std::vector<int32_t>(k_nHashSize, k_nNoPosition);
    std::vector<int32_t> previous = std::vector<int32_t>(k_nWindowSize, k_nNoPosition);
    // The string now looked at; the nLookahead bytes from here on are read but not yet passed.
    int nStart = 0;
    int nLookahead = 0;
    // Where the current block's input begins in the window; below 0 once it slid out.
    long lBlockStart = 0;
    // Set only when LongestMatch finds something longer than it was given, so it may belong to an
    // earlier string.
    int nMatchStart = 0;
    bool bInputEnded = false;
    bool bFailed = false;
    uint64_t ulBytesIn = 0;
    // The input that the symbols stand for, which must come to all that was read.
    uint64_t ulBytesCoded = 0;

    // The block's symbols: a distance of 0 is a literal, otherwise (distance, length - 3).
    std::vector<uint16_t> symbolDistances;
    std::vector<uint16_t> symbolValues;
    int nBlockMatches = 0;
    std::vector<uint32_t> literalFrequencies = std::vector<uint32_t>(k_nLiteralCodes, 0);
    std::vector<uint32_t> distanceFrequencies = std::vector<uint32_t>(k_nDistanceCodes, 0);

    // Bits that wait for a full byte, the first one lowest; between calls of PutBits there are
    // fewer than 8.
    uint64_t ulBits = 0;
    int nBitCount = 0;
    std::vector<uint8_t> output;

    // Both point at the arguments of Compress and are meant for use during that call only.
    const ReadFn_t* pRead = nullptr;
    const WriteFn_t* pWrite = nullptr;

    void Reset() {
        std::fill(window.begin(), window.end(), 0);
        std::fill(head.begin(), head.end(), k_nNoPosition);
        std::fill(previous.begin(), previous.end(), k_nNoPosition);
        nStart = nLookahead = nMatchStart = 0;
        lBlockStart = 0;
        bInputEnded = bFailed = false;
        ulBytesIn = ulBytesCoded = 0;
        ulBits = 0;
        nBitCount = 0;
        output.clear();
        StartBlock();
    }

    void StartBlock() {
        symbolDistances.clear();
        symbolValues.clear();
        nBlockMatches = 0;
        std::fill(literalFrequencies.begin(), literalFrequencies.end(), 0);
        std::fill(distanceFrequencies.begin(), distanceFrequencies.end(), 0);
        // Each block ends with this symbol, so it is counted up front; otherwise it could be left
        // without a code.
        literalFrequencies[k_nEndOfBlock] = 1;
    }

    // Output ------------------------------------------------------------------------------

    void FlushOutput() {
        // After a failure nothing more is written, yet the buffer is still emptied so that it
        // cannot pile up.
        if (!output.empty() && !bFailed && !(*pWrite)(output))
            bFailed = true;
        output.clear();
    }

    // unValue must have no bits set above nBits, since it is merged by OR. With 3 bits waiting, 16
    // new ones make 19: two bytes go to the buffer and 3 bits stay.
    void PutBits(uint32_t unValue, int nBits) {
        ulBits |= static_cast<uint64_t>(unValue) << nBitCount;
        nBitCount += nBits;
        while (nBitCount >= 8) {
            output.push_back(static_cast<uint8_t>(ulBits));
            ulBits >>= 8;
            nBitCount -= 8;
        }
        if (output.size() >= k_unOutputPiece)
            FlushOutput();
    }

    void AlignToByte() {
        if (nBitCount > 0)
            PutBits(0, 8 - nBitCount);
    }

    // Input -------------------------------------------------------------------------------

    static int Hash(const uint8_t* p) {
        return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & (k_nHashSize - 1);
    }

    /// Chains the string at nPosition into its hash list and gives the list's previous head.
    int InsertString(int nPosition) {
        // The hash covers three bytes, so callers insert a string only when at least three bytes
        // of input are left.
        const int nHash = Hash(&window[nPosition]);
        const int nHead = head[nHash];
        // Overwrites the entry of the position one window earlier, which is beyond k_nMaxDistance
        // by now.
        previous[nPosition & (k_nWindowSize - 1)] = nHead;
        head[nHash] = nPosition;
        return nHead;
    }

    // Drops the older half of the window and moves the kept positions down with the data.
    // Positions in the dropped half become k_nNoPosition, which ends their chains. lBlockStart may
    // fall below 0, which tells FlushBlock that the block's first bytes are gone.
    void Slide() {
        std::memcpy(window.data(), window.data() + k_nWindowSize, k_nWindowSize);
        nStart -= k_nWindowSize;
        nMatchStart -= k_nWindowSize;
        lBlockStart -= k_nWindowSize;
        const auto slide = [](int32_t& nPosition) {
            nPosition = nPosition >= k_nWindowSize ? nPosition - k_nWindowSize : k_nNoPosition;
        };
        std::for_each(head.begin(), head.end(), slide);
        std::for_each(previous.begin(), previous.end(), slide);
    }

    // Reads until k_nMinLookahead bytes lie ahead or the input ends, since one read may give less
    // than the room offered. A count of 0 means the end, and the reader is not called again after
    // it; a negative count or one above the room is a failure.
    void FillWindow() {
        while (nLookahead < k_nMinLookahead && !bInputEnded && !bFailed) {
            if (nStart >= k_nWindowSize + k_nMaxDistance)
                Slide();
            const int nEnd = nStart + nLookahead;
            const int nRoom = 2 * k_nWindowSize - nEnd;
            if (nRoom <= 0) {
                Slide();
                continue;
            }
            const std::ptrdiff_t nRead =
                (*pRead)(std::span<uint8_t>(window.data() + nEnd, static_cast<size_t>(nRoom)));
            if (nRead < 0 || nRead > nRoom) {
                bFailed = true;
                return;
            }
            if (nRead == 0) {
                bInputEnded = true;
                // Bytes past the input must not extend a match.
                std::fill(window.begin() + nEnd, window.end(), 0);
                return;
            }
            nLookahead += static_cast<int>(nRead);
            ulBytesIn += static_cast<uint64_t>(nRead);
        }
    }

    /// How far from nFrom the bytes at the two places agree, up to nMost: eight at a time, as
    /// most of a match's bytes agree.
    static int CountSame(const uint8_t* pA, const uint8_t* pB, int nFrom, int nMost) {
        int nSame = nFrom;
        for (; nSame + 8 <= nMost; nSame += 8) {
            uint64_t ulA = 0;
            uint64_t ulB = 0;
            std::memcpy(&ulA, pA + nSame, sizeof(ulA));
            std::memcpy(&ulB, pB + nSame, sizeof(ulB));
            if (const uint64_t ulDiffer = ulA ^ ulB) {
                // The first differing byte in memory is the word's lowest on a little-endian
                // machine and its highest on a big-endian one. If 19 equal bits come first, 19 / 8
                // = 2 whole bytes agree.
                const int nBits = std::endian::native == std::endian::little
                                      ? std::countr_zero(ulDiffer)
                                      : std::countl_zero(ulDiffer);
                return nSame + nBits / 8;
            }
        }
        while (nSame < nMost && pA[nSame] == pB[nSame])
            ++nSame;
        return nSame;
    }

    // Follows the hash chain from the newest candidate to older ones, looking for a match longer
    // than nPreviousLength, which the string before had. A result no greater than that means that
    // nothing better was found and nMatchStart is unchanged. No length exceeds nLookahead, so
    // bytes past the input never count.
    int LongestMatch(int nCandidate, int nPreviousLength) {
        int nChain = nPreviousLength >= k_nGoodMatch ? k_nMaxChain >> 2 : k_nMaxChain;
        const int nNice = std::min(k_nNiceMatch, nLookahead);
        const int nLimit = nStart > k_nMaxDistance ? nStart - k_nMaxDistance : 0;
        const int nMaxLength = std::min(k_nMaxMatch, nLookahead);
        int nBest = nPreviousLength;
        if (nBest >= nMaxLength)
            return nMaxLength;
        const uint8_t* pCurrent = &window[nStart];
        while (nCandidate >= nLimit && nCandidate != k_nNoPosition && nCandidate < nStart) {
            const uint8_t* pCandidate = &window[nCandidate];
            // A longer match must also agree at index nBest, so this test turns candidates away
            // before the full comparison. The first two bytes are checked here because CountSame
            // starts at 2.
            if (pCandidate[nBest] == pCurrent[nBest] && pCandidate[0] == pCurrent[0] &&
                pCandidate[1] == pCurrent[1]) {
                const int nLength = CountSame(pCandidate, pCurrent, 2, nMaxLength);
                if (nLength > nBest) {
                    nBest = nLength;
                    nMatchStart = nCandidate;
                    if (nLength >= nNice || nLength >= nMaxLength)
                        break;
                }
            }
            if (--nChain == 0)
                break;
            const int nNext = previous[nCandidate & (k_nWindowSize - 1)];
            // A chain must lead to ever older positions. An entry that is not older was reused for
            // a later string, and following it could loop.
            if (nNext >= nCandidate)
                break;
            nCandidate = nNext;
        }
        return std::min(nBest, nLookahead);
    }

    // Symbols -----------------------------------------------------------------------------

    /// True when the block should end now.
    bool AddLiteral(uint8_t unByte) {
        symbolDistances.push_back(0);
        symbolValues.push_back(unByte);
        ++literalFrequencies[unByte];
        ++ulBytesCoded;
        return BlockIsFull();
    }

    bool AddMatch(int nDistance, int nLength) {
        if (nDistance < 1 || nDistance > k_nMaxDistance || nLength < k_nMinMatch ||
            nLength > k_nMaxMatch)
            bFailed = true;
        symbolDistances.push_back(static_cast<uint16_t>(nDistance));
        symbolValues.push_back(static_cast<uint16_t>(nLength - k_nMinMatch));
        // Length codes share the literal alphabet, right after the end of block; distances have an
        // alphabet of their own.
        ++literalFrequencies[257 + LengthCodeIndex(nLength)];
        ++distanceFrequencies[DistanceCodeIndex(nDistance)];
        ++nBlockMatches;
        ulBytesCoded += static_cast<uint64_t>(nLength);
        return BlockIsFull();
    }

    bool BlockIsFull() const {
        const int nSymbols = static_cast<int>(symbolDistances.size());
        if (nSymbols >= k_nMaxSymbols || nBlockMatches >= k_nMaxBlockMatches)
            return true;
        if (nSymbols % k_nBlockCheckInterval != 0)
            return false;
        // Mostly literals that would already pack to less than half: a fresh block will fit
        // their statistics better.
        uint64_t ulEstimate = static_cast<uint64_t>(nSymbols) * 8;
        // Takes 8 bits for each symbol, and 5 plus the extra bits for each distance. With 4,096
        // symbols, 1,000 of them matches of distance code 10, that is 32,768 + 9,000 bits or 5,221
        // bytes, so the block ends if it has consumed more than 10,443 bytes.
        for (int nCode = 0; nCode < k_nDistanceCodes; ++nCode)
            ulEstimate += distanceFrequencies[nCode] * (5ull + k_distanceCodes[nCode].nExtraBits);
        ulEstimate >>= 3;
        const long lConsumed = nStart - lBlockStart;
        return nBlockMatches < nSymbols / 2 && static_cast<long>(ulEstimate) < lConsumed / 2;
    }

    // Blocks ------------------------------------------------------------------------------

    uint64_t ExtraBits() const {
        uint64_t ulBitsOut = 0;
        for (int nCode = 0; nCode < 29; ++nCode)
            ulBitsOut += static_cast<uint64_t>(literalFrequencies[257 + nCode]) *
                         k_lengthCodes[nCode].nExtraBits;
        for (int nCode = 0; nCode < k_nDistanceCodes; ++nCode)
            ulBitsOut += static_cast<uint64_t>(distanceFrequencies[nCode]) *
                         k_distanceCodes[nCode].nExtraBits;
        return ulBitsOut;
    }

    static uint64_t CodedBits(const std::vector<uint32_t>& frequencies,
                              const std::vector<uint8_t>& lengths) {
        uint64_t ulBitsOut = 0;
        for (size_t n = 0; n < frequencies.size(); ++n)
            ulBitsOut += static_cast<uint64_t>(frequencies[n]) * lengths[n];
        return ulBitsOut;
    }

    void WriteSymbols(const Code_t& literals, const Code_t& distances) {
        for (size_t n = 0; n < symbolDistances.size(); ++n) {
            const int nDistance = symbolDistances[n];
            if (nDistance == 0) {
                const int nByte = symbolValues[n];
                PutBits(literals.codes[nByte], literals.lengths[nByte]);
                continue;
            }
            const int nLength = symbolValues[n] + k_nMinMatch;
            const int nLengthCode = LengthCodeIndex(nLength);
            PutBits(literals.codes[257 + nLengthCode], literals.lengths[257 + nLengthCode]);
            // For a code without extra bits the offset is 0 and PutBits adds nothing.
            PutBits(static_cast<uint32_t>(nLength - k_lengthCodes[nLengthCode].nBase),
                    k_lengthCodes[nLengthCode].nExtraBits);
            const int nDistanceCode = DistanceCodeIndex(nDistance);
            PutBits(distances.codes[nDistanceCode], distances.lengths[nDistanceCode]);
            PutBits(static_cast<uint32_t>(nDistance - k_distanceCodes[nDistanceCode].nBase),
                    k_distanceCodes[nDistanceCode].nExtraBits);
        }
        PutBits(literals.codes[k_nEndOfBlock], literals.lengths[k_nEndOfBlock]);
    }

    // Copies input as it is, in pieces of at most 65,535 bytes, of which only the last may carry
    // the final-block bit. Each piece begins at a byte boundary with its length and the complement
    // of it: 5 bytes of input follow 05 00 FA FF.
    void WriteStored(const uint8_t* pData, long lLength, bool bLast) {
        do {
            const int nPiece = static_cast<int>(std::min<long>(lLength, k_nStoredMax));
            lLength -= nPiece;
            PutBits((bLast && lLength == 0) ? 1 : 0, 1);
            PutBits(0, 2);
            AlignToByte();
            PutBits(static_cast<uint32_t>(nPiece), 16);
            PutBits(static_cast<uint32_t>(~nPiece) & 0xFFFF, 16);
            // The 32 bits just sent began at a byte boundary, so no bits are waiting and the bytes
            // can bypass PutBits.
            output.insert(output.end(), pData, pData + nPiece);
            pData += nPiece;
        } while (lLength > 0);
    }

    // Ends the block at nStart, so the recorded symbols must stand for exactly the bytes from
    // lBlockStart up to there. The codes are built first, because the sizes of the dynamic, fixed
    // and stored forms are compared before a bit is written. For empty input the fixed form wins
    // with 10 bits, sent as the bytes 03 00.
    void FlushBlock(bool bLast) {
        const long lStoredLength = nStart - lBlockStart;
        const uint64_t ulExtra = ExtraBits();

        Code_t literals;
        literals.lengths = BuildCodeLengths(literalFrequencies, k_nMaxCodeBits);
        literals.codes = CanonicalCodes(literals.lengths);
        Code_t distances;
        distances.lengths = BuildCodeLengths(distanceFrequencies, k_nMaxCodeBits);
        distances.codes = CanonicalCodes(distances.lengths);

        // Unused codes at the end are not sent, but the format wants at least 257 literal lengths
        // and one distance length.
        int nLiteralCount = k_nLiteralCodes;
        while (nLiteralCount > 257 && literals.lengths[nLiteralCount - 1] == 0)
            --nLiteralCount;
        int nDistanceCount = k_nDistanceCodes;
        while (nDistanceCount > 1 && distances.lengths[nDistanceCount - 1] == 0)
            --nDistanceCount;
        std::vector<uint8_t> allLengths(literals.lengths.begin(),
                                        literals.lengths.begin() + nLiteralCount);
        allLengths.insert(allLengths.end(), distances.lengths.begin(),
                          distances.lengths.begin() + nDistanceCount);
        // Both lists are packed as one, so a run may cross from the literal lengths into the
        // distance lengths.
        const std::vector<LengthRun_t> runs = RunLengthCode(allLengths);
        std::vector<uint32_t> runFrequencies(k_nCodeLengthCodes, 0);
        for (const LengthRun_t& run : runs)
            ++runFrequencies[run.unSymbol];
        Code_t lengthCode;
        lengthCode.lengths = BuildCodeLengths(runFrequencies, k_nMaxCodeLengthBits);
        lengthCode.codes = CanonicalCodes(lengthCode.lengths);
        int nLengthCodeCount = k_nCodeLengthCodes;
        while (nLengthCodeCount > 4 &&
               lengthCode.lengths[k_codeLengthOrder[nLengthCodeCount - 1]] == 0)
            --nLengthCodeCount;

        // The block header takes 3 bits, the three counts 5 + 5 + 4 = 14, and each length of the
        // code-length code 3.
        uint64_t ulDynamicBits = 3 + 14 + 3ull * nLengthCodeCount +
                                 CodedBits(runFrequencies, lengthCode.lengths) +
                                 CodedBits(literalFrequencies, literals.lengths) +
                                 CodedBits(distanceFrequencies, distances.lengths) + ulExtra;
        for (int nRepeat = 0; nRepeat < 3; ++nRepeat)
            ulDynamicBits +=
                static_cast<uint64_t>(runFrequencies[16 + nRepeat]) * k_repeatExtraBits[nRepeat];

        static const Code_t s_fixedLiterals = FixedLiteralCode();
        static const Code_t s_fixedDistances = FixedDistanceCode();
        std::vector<uint8_t> fixedLiteralLengths(s_fixedLiterals.lengths.begin(),
                                                 s_fixedLiterals.lengths.begin() + k_nLiteralCodes);
        const uint64_t ulFixedBits = 3 + CodedBits(literalFrequencies, fixedLiteralLengths) +
                                     CodedBits(distanceFrequencies, s_fixedDistances.lengths) +
                                     ulExtra;

        const uint64_t ulDynamicBytes = (ulDynamicBits + 7) >> 3;
        const uint64_t ulFixedBytes = (ulFixedBits + 7) >> 3;
        const uint64_t ulBestBytes = std::min(ulDynamicBytes, ulFixedBytes);
        // Once the block's start has slid out of the window, its bytes can no longer be copied
        // from there.
        const bool bStoredFits = lBlockStart >= 0 && lStoredLength >= 0;
        // The 4 bytes are the length and its complement; on a tie the stored form is taken.
        if (bStoredFits && static_cast<uint64_t>(lStoredLength) + 4 <= ulBestBytes) {
            WriteStored(&window[static_cast<size_t>(lBlockStart)], lStoredLength, bLast);
        } else if (ulFixedBytes <= ulDynamicBytes) {
            PutBits(bLast ? 1 : 0, 1);
            // The block's kind: 0 is stored, 1 has fixed codes and 2 has dynamic codes.
            PutBits(1, 2);
            WriteSymbols(s_fixedLiterals, s_fixedDistances);
        } else {
            PutBits(bLast ? 1 : 0, 1);
            PutBits(2, 2);
            // A decoder needs this order: the counts, then the code-length code, then the literal
            // and distance lengths packed with it, and last the symbols.
            PutBits(static_cast<uint32_t>(nLiteralCount - 257), 5);
            PutBits(static_cast<uint32_t>(nDistanceCount - 1), 5);
            PutBits(static_cast<uint32_t>(nLengthCodeCount - 4), 4);
            for (int n = 0; n < nLengthCodeCount; ++n)
                PutBits(lengthCode.lengths[k_codeLengthOrder[n]], 3);
            for (const LengthRun_t& run : runs) {
                PutBits(lengthCode.codes[run.unSymbol], lengthCode.lengths[run.unSymbol]);
                if (run.unSymbol >= 16)
                    PutBits(run.unExtra, k_repeatExtraBits[run.unSymbol - 16]);
            }
            WriteSymbols(literals, distances);
        }
        lBlockStart = nStart;
        StartBlock();
    }

    /// Lazy evaluation: a match found at one string is kept only when the next string does not
    /// start a longer one.
    void Run() {
        int nMatchLength = k_nMinMatch - 1;
        // True while the byte at nStart - 1 has been passed but is not yet covered by a symbol.
        bool bMatchAvailable = false;
        for (;;) {
            if (nLookahead < k_nMinLookahead) {
                FillWindow();
                if (bFailed)
                    return;
                if (nLookahead == 0)
                    break;
            }
            int nHead = k_nNoPosition;
            if (nLookahead >= k_nMinMatch)
                nHead = InsertString(nStart);
            const int nPreviousLength = nMatchLength;
            const int nPreviousMatch = nMatchStart;
            nMatchLength = k_nMinMatch - 1;
            // After a match of k_nMaxLazy or more no search is made; nMatchLength stays at 2, and
            // the branch below takes the earlier match.
            if (nHead != k_nNoPosition && nPreviousLength < k_nMaxLazy &&
                nStart - nHead <= k_nMaxDistance) {
                nMatchLength = LongestMatch(nHead, nPreviousLength);
                if (nMatchLength == k_nMinMatch && nStart - nMatchStart > k_nTooFar)
                    nMatchLength = k_nMinMatch - 1;
                if (nMatchLength < k_nMinMatch)
                    nMatchLength = k_nMinMatch - 1;
            }
            // Takes the match that began one byte back. One of length 5 at position 10 is settled
            // when nStart is 11: nLookahead falls by 4, the strings at 12 to 14 are inserted for
            // later matches, and nStart ends at 15.
            if (nPreviousLength >= k_nMinMatch && nMatchLength <= nPreviousLength) {
                // The last position that still has three bytes of input to hash.
                const int nMaxInsert = nStart + nLookahead - k_nMinMatch;
                const bool bFull = AddMatch(nStart - 1 - nPreviousMatch, nPreviousLength);
                nLookahead -= nPreviousLength - 1;
                for (int nLeft = nPreviousLength - 2; nLeft > 0; --nLeft) {
                    if (++nStart <= nMaxInsert)
                        InsertString(nStart);
                }
                bMatchAvailable = false;
                nMatchLength = k_nMinMatch - 1;
                ++nStart;
                // The flush waits until nStart has passed the whole match, so that the block's end
                // agrees with its symbols.
                if (bFull)
                    FlushBlock(false);
            } else if (bMatchAvailable) {
                // The block ends after this literal, before the pending string.
                if (AddLiteral(window[nStart - 1]))
                    FlushBlock(false);
                ++nStart;
                --nLookahead;
            } else {
                // Nothing is pending at the start or right after a match, so this byte waits for
                // the next string's result.
                bMatchAvailable = true;
                ++nStart;
                --nLookahead;
            }
            if (bFailed)
                return;
        }
        // Only a single literal can be pending here, since a match of 3 or more would have left
        // input ahead. The last block is flushed next in either case.
        if (bMatchAvailable)
            AddLiteral(window[nStart - 1]);
        FlushBlock(true);
        // Zero bits fill the last byte, and the rest of the buffer is written whatever its size.
        AlignToByte();
        FlushOutput();
    }
};

CDeflater::CDeflater() : m_pState(std::make_unique<State_t>()) {}

CDeflater::~CDeflater() = default;

// The object can be used again, as each call starts with a reset. On false, pieces that were
// already handed to write are not taken back, so the caller has to discard them.
bool CDeflater::Compress(const ReadFn_t& read, const WriteFn_t& write) {
    State_t& state = *m_pState;
    state.Reset();
    state.pRead = &read;
    state.pWrite = &write;
    state.Run();
    // A second check besides bFailed: the symbols must stand for as many bytes as were read, with
    // no input left over.
    const bool bConsistent = state.nLookahead == 0 && state.ulBytesCoded == state.ulBytesIn;
    return !state.bFailed && bConsistent;
}
