/*
 * Encodes 8-bit pixels as PNG in memory with libpng. The public functions settle the colour type
 * and row pitch and pass them to Encode, which creates and destroys the libpng structs around
 * WriteImage. Output arrives piece by piece in Append, while an error goes to OnError, which logs
 * it and jumps back into WriteImage. WritePngFile touches the disk only after the encoding has
 * succeeded.
 */
#include "vrcommon/images/png.h"

#include "vrcore/files.h"
#include "vrcore/log.h"

#include <libpng/png.h>

namespace {

constexpr int k_nCompressionLevel = 3;

// libpng does not allow its error handler to return, so this must end in the jump.
void OnError(png_structp pPng, png_const_charp pchMessage) {
    LogInfo("PNG load error %s\n", pchMessage);
    png_longjmp(pPng, 1);
}

void OnWarning(png_structp, png_const_charp pchMessage) {
    LogInfo("PNG load warning %s\n", pchMessage);
}

// The io pointer is the vector that Encode gave to png_set_write_fn. libpng calls this many times
// for one image, so the bytes are added at the end.
void Append(png_structp pPng, png_bytep pBytes, size_t unSize) {
    auto& buffer = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(pPng));
    buffer.insert(buffer.end(), pBytes, pBytes + unSize);
}

struct Pixels_t {
    int nWidth, nHeight, nColorType;
    const uint8_t* pFirstRow;
    size_t unRowPitch;
};

/// libpng reports an error by jumping back here, so nothing in this frame has a destructor.
[[gnu::noinline]] bool WriteImage(png_structp pPng, png_infop pInfo, const Pixels_t& pixels) {
    // setjmp gives 0 at first and 1 after a jump from OnError. The jump target is good only while
    // this function runs, so the calls that write the image belong in here.
    if (setjmp(png_jmpbuf(pPng)))
        return false;
    png_set_compression_level(pPng, k_nCompressionLevel);
    png_set_IHDR(pPng, pInfo, pixels.nWidth, pixels.nHeight, 8, pixels.nColorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(pPng, pInfo);
    // The pitch is a size_t, so the row offset is computed in that type and does not overflow an
    // int on large images.
    for (int nRow = 0; nRow < pixels.nHeight; ++nRow)
        png_write_row(pPng, pixels.pFirstRow + nRow * pixels.unRowPitch);
    png_write_end(pPng, nullptr);
    return true;
}

bool Encode(std::vector<uint8_t>& buffer, const Pixels_t& pixels) {
    // Refused arguments leave the buffer as it was, but a failure after the clear below can leave
    // part of a file in it. Callers must go by the result.
    if (pixels.nWidth <= 0 || pixels.nHeight <= 0 || !pixels.pFirstRow)
        return false;
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    // libpng accepts a null write struct here and returns null, so the single check of pInfo
    // covers both allocations.
    png_infop pInfo = png_create_info_struct(pPng);
    buffer.clear();
    // The empty flush function is needed: given null, libpng would use its default, which treats
    // the io pointer as a FILE.
    png_set_write_fn(pPng, &buffer, Append, [](png_structp) {});
    const bool bWritten = pInfo && WriteImage(pPng, pInfo, pixels);
    png_destroy_write_struct(&pPng, &pInfo);
    return bWritten;
}

} // namespace

bool EncodePngRgba(std::vector<uint8_t>& buffer, int nWidth, int nHeight, const uint8_t* pPixels,
                   int nRowPitch) {
    // Computed in 64 bits, since four times a large width overflows an int. For a width of 100 a
    // row has 400 bytes: a pitch of 0 becomes 400, 512 skips 112 bytes after each row, and 399 is
    // refused.
    const int64_t nRowSize = int64_t{nWidth} * 4;
    const int64_t nPitch = nRowPitch == 0 ? nRowSize : nRowPitch;
    return nPitch >= nRowSize && Encode(buffer, {nWidth, nHeight, PNG_COLOR_TYPE_RGB_ALPHA, pPixels,
                                                 static_cast<size_t>(nPitch)});
}

bool EncodePngRgb(std::vector<uint8_t>& buffer, int nWidth, int nHeight, const uint8_t* pPixels) {
    return Encode(buffer,
                  {nWidth, nHeight, PNG_COLOR_TYPE_RGB, pPixels, static_cast<size_t>(nWidth) * 3});
}

bool EncodePng(std::vector<uint8_t>& buffer, int nWidth, int nHeight, int nChannels,
               const uint8_t* pPixels) {
    constexpr int k_colorTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                    PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    // The count picks the colour type at nChannels - 1, so it must be checked before the table is
    // read.
    if (nChannels < 1 || nChannels > 4 || nWidth <= 0)
        return false;
    return Encode(buffer, {nWidth, nHeight, k_colorTypes[nChannels - 1], pPixels,
                           static_cast<size_t>(nWidth) * static_cast<size_t>(nChannels)});
}

bool WritePngFile(const std::string& sPath, int nWidth, int nHeight, int nChannels,
                  const uint8_t* pPixels, int nRowPitch) {
    std::vector<uint8_t> file;
    const bool bEncoded = nChannels == 4
                              ? EncodePngRgba(file, nWidth, nHeight, pPixels, nRowPitch)
                              : nChannels == 3 && EncodePngRgb(file, nWidth, nHeight, pPixels);
    // The size goes along with the pointer because PNG data contains zero bytes.
    return bEncoded && WriteStringToFileAtomic(
                           sPath, {reinterpret_cast<const char*>(file.data()), file.size()});
}
