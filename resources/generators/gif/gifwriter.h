#pragma once

#include <QRgb>
#include <QString>

#include <cstdint>
#include <vector>

/// An endless animated GIF whose frames share one palette of up to 256 colours. Index 0 is
/// transparent.
class CGifWriter {
public:
    CGifWriter(int nWidth, int nHeight, std::vector<QRgb> palette, int nDelayCs);

    /// One palette index per pixel, the top row first.
    void AddFrame(const std::vector<uint8_t>& indices);

    bool Write(const QString& sPath);

private:
    /// The frame's LZW codes, packed from the lowest bit on.
    void EncodeIndices(const std::vector<uint8_t>& indices, std::vector<uint8_t>& data) const;
    void Append(const char* pchText);
    void Word(int nValue);

    int m_nWidth;
    int m_nHeight;
    int m_nDelayCs;
    int m_nMinimumCodeSize;
    std::vector<uint8_t> m_bytes;
};
