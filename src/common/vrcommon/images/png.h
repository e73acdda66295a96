#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Eight bits a channel, the top row first. A row pitch is in bytes; 0 means without gaps.

/// Each replaces the buffer's content with a PNG file.
bool EncodePngRgba(std::vector<uint8_t>& buffer, int nWidth, int nHeight, const uint8_t* pPixels,
                   int nRowPitch = 0);
bool EncodePngRgb(std::vector<uint8_t>& buffer, int nWidth, int nHeight, const uint8_t* pPixels);
/// Grey, grey and alpha, RGB or RGBA for 1 to 4 channels; false for any other count.
bool EncodePng(std::vector<uint8_t>& buffer, int nWidth, int nHeight, int nChannels,
               const uint8_t* pPixels);

/// Takes 3 or 4 channels. An existing file stays as it is when this fails.
bool WritePngFile(const std::string& sPath, int nWidth, int nHeight, int nChannels,
                  const uint8_t* pPixels, int nRowPitch = 0);
