/*
 * Builds a GIF in memory and saves it in one go. The constructor lays down the header, shared
 * colour table and loop block, and each added frame appends its control block, image descriptor
 * and LZW data to the same byte buffer. Writing appends the trailer, so it comes once, after the
 * last frame.
 */
#include "gifwriter.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

CGifWriter::CGifWriter(int nWidth, int nHeight, std::vector<QRgb> palette, int nDelayCs)
    : m_nWidth(nWidth), m_nHeight(nHeight), m_nDelayCs(nDelayCs) {
    // The table holds 2^(n+1) colours; codes start one bit wider than the largest index.
    int nTableBits = 1;
    // Five colours give 3 bits and a table of 8, padded with black; a palette beyond 256 is cut to
    // 256.
    while ((1u << nTableBits) < palette.size() && nTableBits < 8)
        ++nTableBits;
    palette.resize(size_t{1} << nTableBits, 0);
    m_nMinimumCodeSize = std::max(2, nTableBits);

    Append("GIF89a");
    Word(nWidth);
    Word(nHeight);
    // The low three bits hold n, so four colours give 0xf1.
    m_bytes.push_back(static_cast<uint8_t>(0xf0 | (nTableBits - 1)));
    m_bytes.push_back(0);
    m_bytes.push_back(0);
    for (const QRgb rgb : palette) {
        m_bytes.push_back(static_cast<uint8_t>(qRed(rgb)));
        m_bytes.push_back(static_cast<uint8_t>(qGreen(rgb)));
        m_bytes.push_back(static_cast<uint8_t>(qBlue(rgb)));
    }
    const std::array<uint8_t, 19> loop{0x21, 0xff, 0x0b, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                       'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
    m_bytes.insert(m_bytes.end(), loop.begin(), loop.end());
}

void CGifWriter::AddFrame(const std::vector<uint8_t>& indices) {
    // Each frame replaces the one before it, transparent pixels too.
    const std::array<uint8_t, 8> control{0x21, 0xf9, 0x04, 0x09, static_cast<uint8_t>(m_nDelayCs),
                                         0x00, 0x00, 0x00};
    // 0x09 joins disposal 2, which clears the frame's area before the next one, with the flag that
    // makes index 0 transparent.
    m_bytes.insert(m_bytes.end(), control.begin(), control.end());
    m_bytes.push_back(0x2c);
    Word(0);
    Word(0);
    Word(m_nWidth);
    Word(m_nHeight);
    m_bytes.push_back(0);
    m_bytes.push_back(static_cast<uint8_t>(m_nMinimumCodeSize));

    std::vector<uint8_t> data;
    EncodeIndices(indices, data);
    // A sub-block carries at most 255 bytes after its length, so 600 bytes go out as 255, 255 and
    // 90.
    for (size_t unStart = 0; unStart < data.size(); unStart += 255) {
        const size_t unLength = std::min<size_t>(255, data.size() - unStart);
        m_bytes.push_back(static_cast<uint8_t>(unLength));
        m_bytes.insert(m_bytes.end(), data.begin() + unStart, data.begin() + unStart + unLength);
    }
    m_bytes.push_back(0);
}

// Each index must be below the clear code, or it would read as a control code. With a minimum size
// of 2, clear is 4, end is 5 and new runs start at 6, so the indices 1 1 1 become the codes 1 and
// 6.
void CGifWriter::EncodeIndices(const std::vector<uint8_t>& indices,
                               std::vector<uint8_t>& data) const {
    const uint32_t unClear = 1u << m_nMinimumCodeSize;
    constexpr uint32_t k_unLastCode = 4095;
    uint32_t unBits = 0;
    int nBitCount = 0;
    int nCodeBits = m_nMinimumCodeSize + 1;
    // At most 7 bits wait between calls, so a 12-bit code fits in the 32 bits.
    const auto put = [&](uint32_t unCode) {
        unBits |= unCode << nBitCount;
        nBitCount += nCodeBits;
        while (nBitCount >= 8) {
            data.push_back(static_cast<uint8_t>(unBits));
            unBits >>= 8;
            nBitCount -= 8;
        }
    };

    // A code stands for a run of indices: the run of its prefix code followed by one index.
    std::unordered_map<uint32_t, uint32_t> codeOfRun;
    uint32_t unLastCode = unClear + 1;
    put(unClear);
    std::optional<uint32_t> run;
    for (const uint8_t unIndex : indices) {
        if (!run) {
            run = unIndex;
            continue;
        }
        // The index fills the low 8 bits, so no two pairs share a key: run 6 with index 1 is
        // 0x601.
        const uint32_t unKey = *run << 8 | unIndex;
        if (const auto it = codeOfRun.find(unKey); it != codeOfRun.end()) {
            run = it->second;
            continue;
        }
        put(*run);
        codeOfRun.emplace(unKey, ++unLastCode);
        // The reader adds each code one step later, and widens its codes as this code is added.
        if (unLastCode >= 1u << nCodeBits)
            ++nCodeBits;
        if (unLastCode == k_unLastCode) {
            // Written before the width is reset, because the reader still expects 12 bits here.
            put(unClear);
            codeOfRun.clear();
            unLastCode = unClear + 1;
            nCodeBits = m_nMinimumCodeSize + 1;
        }
        run = unIndex;
    }
    if (run)
        put(*run);
    // A clear code first, so that the end code has the first width.
    put(unClear);
    nCodeBits = m_nMinimumCodeSize + 1;
    put(unClear + 1);
    if (nBitCount > 0)
        data.push_back(static_cast<uint8_t>(unBits));
}

// A short write counts as failure, like a file that does not open.
bool CGifWriter::Write(const QString& sPath) {
    m_bytes.push_back(0x3b);
    QFile file(sPath);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(m_bytes.data()),
                      static_cast<qint64>(m_bytes.size())) == static_cast<qint64>(m_bytes.size());
}

void CGifWriter::Append(const char* pchText) {
    while (*pchText)
        m_bytes.push_back(static_cast<uint8_t>(*pchText++));
}

// Low byte first: 300 becomes 0x2c, 0x01.
void CGifWriter::Word(int nValue) {
    m_bytes.push_back(static_cast<uint8_t>(nValue));
    m_bytes.push_back(static_cast<uint8_t>(nValue >> 8));
}
