#pragma once

#include <cstdint>

// A ZIP archive writer with its own deflate: entries from memory, files, open descriptors or
// folders go into an archive in memory, in a named file or behind an open descriptor. There is no
// reader side and nothing is encrypted.
//
// Every operation answers with a result code and keeps it as the process's last result, which
// ZipFormatResult(ZipResult_Recent, ...) turns into text. A writer is used by one thread at a time.

/// What a target or a source is.
enum EZipMode : int32_t {
    /// Points to an open descriptor (an int); the writer works on a duplicate of it.
    ZipMode_Handle = 1,
    /// A path in UTF-8.
    ZipMode_FileName = 2,
    ZipMode_Memory = 3,
    /// A folder entry; for sources only.
    ZipMode_Folder = 4,
};

#define LUMETRA_ZIP_RESULTS(X)                                                                     \
    X(ZipResult_Ok, 0, "Success")                                                                  \
    X(ZipResult_Recent, 1, nullptr)                                                                \
    X(ZipResult_DuplicateHandle, 0x100, "Culdn't duplicate handle")                                \
    X(ZipResult_OpenFile, 0x200, "Couldn't create/open file")                                      \
    X(ZipResult_NoMemory, 0x300, "Failed to allocate memory")                                      \
    X(ZipResult_Write, 0x400, "Error writing to file")                                             \
    X(ZipResult_NotFound, 0x500, "File not found in the zipfile")                                  \
    X(ZipResult_More, 0x600, "Still more data to unzip")                                           \
    X(ZipResult_Corrupt, 0x700, "Zipfile is corrupt or not a zipfile")                             \
    X(ZipResult_Read, 0x800, "Error reading file")                                                 \
    X(ZipResult_Args, 0x10000, "Caller: faulty arguments")                                         \
    X(ZipResult_NotMemory, 0x20000, "Caller: can only get memory of a memory zipfile")             \
    X(ZipResult_MemorySize, 0x30000, "Caller: not enough space allocated for memory zipfile")      \
    X(ZipResult_Failed, 0x40000, "Caller: there was a previous error")                             \
    X(ZipResult_Ended, 0x50000, "Caller: additions to the zip have already been ended")            \
    X(ZipResult_SizeMismatch, 0x60000, "Zip-bug: the anticipated size turned out wrong")           \
    X(ZipResult_PartialUnzip, 0x70000, "Caller: the file had already been partially unzipped")     \
    X(ZipResult_ModeMix, 0x80000, "Caller: mixing creation and opening of zip")                    \
    X(ZipResult_NotInitialised, 0x1000000, "Zip-bug: internal initialisation not completed")       \
    X(ZipResult_Seek, 0x2000000, "Zip-bug: trying to seek the unseekable")                         \
    X(ZipResult_NoChange, 0x4000000, "Zip-bug: tried to change mind, but not allowed")             \
    X(ZipResult_Deflate, 0x5000000, "Zip-bug: an internal error during flation")

enum EZipResult : int32_t {
#define LUMETRA_ZIP_RESULT_ENUM(name, value, text) name = value,
    LUMETRA_ZIP_RESULTS(LUMETRA_ZIP_RESULT_ENUM)
#undef LUMETRA_ZIP_RESULT_ENUM
};

class CZipWriter;

/// What callers hold: a kind tag that every operation checks, and the writer.
struct ZipWriterHandle_t {
    static constexpr int32_t k_nKindWriter = 2;

    int32_t nKind;
    CZipWriter* pWriter;
};

/// Memory: pTarget is the caller's buffer of unSize bytes, or null for a private mapping of that
/// size. File name: pTarget is the path, created or truncated. Handle: pTarget points to the
/// descriptor; on a regular file the archive starts at its current position, anything else is
/// written straight through with data descriptors. Null on failure; the last result says why.
ZipWriterHandle_t* ZipCreateWriter(const void* pTarget, uint32_t unSize, int32_t nMode);

/// Adds one entry named pchName (backslashes become slashes). The source by mode: a memory
/// buffer of unLength bytes; a path; a pointer to an open descriptor (unLength its size when it
/// is no regular file, 0 for unknown); nothing for a folder.
int32_t ZipAddEntry(ZipWriterHandle_t* pHandle, const char* pchName, const void* pSource,
                    uint32_t unLength, int32_t nMode);

/// Finishes the archive once and gives the memory archive and its length. Either output may be
/// null. An archive whose central directory could not be written answers with that error.
int32_t ZipGetBuffer(ZipWriterHandle_t* pHandle, void** ppBuffer, int32_t* pnLength);

/// Finishes the archive if needed, then frees the writer, its mapping and its descriptor.
int32_t ZipCloseWriter(ZipWriterHandle_t* pHandle);

/// Copies the text of nResult (ZipResult_Recent: of the last result) into the buffer, cut to
/// unSize - 1 characters, and gives the length of the whole text.
uint32_t ZipFormatResult(int32_t nResult, char* pchBuffer, uint32_t unSize);

// The same operations under the names that the bug reporter uses.
inline ZipWriterHandle_t* ZipCreate(const void* pTarget, uint32_t unSize, int32_t nMode) {
    return ZipCreateWriter(pTarget, unSize, nMode);
}
inline int32_t ZipAddBuffer(ZipWriterHandle_t* pHandle, const char* pchName, const void* pSource,
                            uint32_t unLength, int32_t nMode) {
    return ZipAddEntry(pHandle, pchName, pSource, unLength, nMode);
}
inline int32_t ZipGetMemory(ZipWriterHandle_t* pHandle, void** ppBuffer, int32_t* pnLength) {
    return ZipGetBuffer(pHandle, ppBuffer, pnLength);
}
inline int32_t ZipClose(ZipWriterHandle_t* pHandle) {
    return ZipCloseWriter(pHandle);
}
inline uint32_t ZipFormatMessage(int32_t nResult, char* pchBuffer, uint32_t unSize) {
    return ZipFormatResult(nResult, pchBuffer, unSize);
}
