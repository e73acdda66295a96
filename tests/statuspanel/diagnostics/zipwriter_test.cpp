/*
 * Checks the deflate compressor and the zip writer against independent readers: zlib inflates the
 * raw streams, and the system's unzip tests and extracts whole archives. A small parser of the
 * central directory covers what unzip does not report, such as flags, methods and attributes.
 * Archives are written to memory, to a pipe or behind an open file's current position. A writer is
 * created, given entries, ended by ZipGetBuffer or ZipCloseWriter, and closed; the failure tests
 * follow how an error in one call shapes the results of later ones.
 */
#include "statuspanel/diagnostics/deflater.h"
#include "statuspanel/diagnostics/zipwriter.h"

#include "support/childprocess.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The standard fixes the output of mt19937, so a given seed yields the same bytes on every run and
// platform; the cast keeps the low eight bits of each draw.
Bytes RandomBytes(size_t unCount, uint32_t unSeed) {
    std::mt19937 random(unSeed);
    Bytes bytes(unCount);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

Bytes TextOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

/// A log as the runtime writes it: time-stamped lines that repeat with small changes.
Bytes LogText(size_t unCount) {
    std::string s;
    for (int nLine = 0; s.size() < unCount; ++nLine)
        s += "Wed Dec 30 2026 17:" + std::to_string(nLine % 60) + ":" +
             std::to_string(nLine * 7 % 60) + " - [Server] Device " + std::to_string(nLine % 9) +
             " sent event " + std::to_string(nLine * 31 % 1000) + "\n";
    // The loop stops after the line that reaches the size, so the text is cut to exactly unCount
    // bytes, usually in the middle of a line.
    s.resize(unCount);
    return TextOf(s);
}

// Unpacks a complete stream in one call and expects it to end exactly where the input ends.
Bytes Inflate(const Bytes& compressed, size_t unExpected) {
    // The spare byte lets a stream that yields one byte too many show up as a wrong size, and
    // gives zlib a non-empty buffer when nothing is expected.
    Bytes out(unExpected + 1);
    z_stream stream{};
    // Negative window bits select raw deflate data without zlib header or checksum; 15 stands for
    // the 32 KiB window.
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    stream.next_in = const_cast<uint8_t*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u) << "bytes after the stream's end";
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// Drives the compressor through its two callbacks: the source returns the number of bytes it
// filled in, with 0 for the end of the input, and the sink appends each piece and returns true to
// go on.
Bytes Deflate(const Bytes& input) {
    CDeflater deflater;
    size_t unRead = 0;
    Bytes out;
    EXPECT_TRUE(deflater.Compress(
        [&](std::span<uint8_t> buffer) {
            // Uneven pieces, as a pipe gives them.
            const size_t unTake = std::min({buffer.size(), input.size() - unRead, size_t{7777}});
            // An empty vector's data() may be null, which memcpy must not be given even for zero
            // bytes.
            if (unTake != 0)
                std::memcpy(buffer.data(), input.data() + unRead, unTake);
            unRead += unTake;
            return static_cast<std::ptrdiff_t>(unTake);
        },
        [&](std::span<const uint8_t> bytes) {
            out.insert(out.end(), bytes.begin(), bytes.end());
            return true;
        }));
    return out;
}

TEST(Deflater, StreamsInflateToTheirInput) {
    struct Case_t {
        const char* pchName;
        Bytes input;
    };
    Bytes runs;
    // Runs of 1000 equal bytes, while a deflate match covers at most 258, so each run needs
    // several matches in a row.
    for (int n = 0; n < 300000; ++n)
        runs.push_back(static_cast<uint8_t>((n / 1000) % 3));
    // 40,000 bytes exceed the 32,768 that a deflate distance can reach back, so the repeated copy
    // must not be coded as a match to the first.
    Bytes farRepeat = RandomBytes(40000, 3);
    farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.begin() + 40000);
    const std::vector<Case_t> cases = {
        {"empty", {}},
        {"one byte", {42}},
        {"three equal bytes", {7, 7, 7}},
        {"random, beyond two windows", RandomBytes(200000, 1)},
        {"a long log", LogText(3 << 20)},
        {"runs longer than a match", runs},
        {"a repeat further back than the window", farRepeat},
    };
    for (const Case_t& c : cases) {
        const Bytes compressed = Deflate(c.input);
        EXPECT_EQ(Inflate(compressed, c.input.size()), c.input) << c.pchName;
    }
    const Bytes log = LogText(1 << 20);
    EXPECT_LT(Deflate(log).size(), log.size() / 4) << "a log compresses";
    const Bytes noise = RandomBytes(1 << 20, 2);
    // For 1 MiB this allows 1048 extra bytes. Stored blocks hold up to 65,535 bytes and cost about
    // five more each, some 85 in all, so plain storing passes easily.
    EXPECT_LT(Deflate(noise).size(), noise.size() + noise.size() / 1000)
        << "random bytes are stored, not coded";
}

/// The central directory of an archive, as far as these tests read it.
struct CentralEntry_t {
    std::string sName;
    uint16_t usFlags, usMethod;
    uint32_t unCompressed, unUncompressed, unAttributes;
};

// Puts the little-endian bytes together one by one, so p needs no alignment. The top byte is
// widened to unsigned first, because shifting it as an int could run into the sign bit.
uint32_t Read32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Finds the directory through the end record and walks it entry by entry. It expects an archive
// without a comment, so that the end record is exactly the last 22 bytes.
std::vector<CentralEntry_t> CentralDirectory(const Bytes& archive) {
    std::vector<CentralEntry_t> entries;
    // Too short to hold an end record; the caller gets an empty list, the same as for an archive
    // without entries.
    if (archive.size() < 22)
        return entries;
    const uint8_t* pEnd = archive.data() + archive.size() - 22;
    EXPECT_EQ(Read32(pEnd), 0x06054B50u);
    // The directory's offset counts from the first byte of the data passed in. For an archive
    // behind a prefix the signature check below therefore passes only if the writer counted the
    // prefix in.
    const uint8_t* p = archive.data() + Read32(pEnd + 16);
    for (int n = 0; n < Read16(pEnd + 10); ++n) {
        EXPECT_EQ(Read32(p), 0x02014B50u);
        const uint16_t usName = Read16(p + 28);
        entries.push_back({std::string(reinterpret_cast<const char*>(p + 46), usName),
                           Read16(p + 8), Read16(p + 10), Read32(p + 20), Read32(p + 24),
                           Read32(p + 38)});
        // A record is 46 fixed bytes followed by name, extra field and comment, whose lengths
        // stand at offsets 28, 30 and 32; skipping any of them would lose the next record.
        p += 46 + usName + Read16(p + 30) + Read16(p + 32);
    }
    return entries;
}

class ZipArchive : public ::testing::Test {
protected:
    std::filesystem::path Save(const Bytes& archive, const char* pchName = "report.zip") {
        const auto path = std::filesystem::path(m_folders.TempPath(pchName));
        // The temporary stream is closed at the end of this statement, so unzip finds the complete
        // file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()),
                   static_cast<std::streamsize>(archive.size()));
        return path;
    }

    // Returns the exit status and the output, with -1 when there is no exit status, so that case
    // cannot pass for success.
    static std::pair<int, std::string> Unzip(const support::Arguments& arguments) {
        support::Arguments all{"/usr/bin/unzip"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        support::CChildProcess unzip = support::StartProgram(all);
        // Read to the end before waiting: a child with more output than a pipe holds would
        // otherwise block and never exit.
        std::string sOutput = unzip.ReadAll();
        return {unzip.Wait().value_or(-1), sOutput};
    }

    static Bytes Member(const std::filesystem::path& archive, const std::string& sName) {
        // With -p unzip writes only the member's data, without names or messages, so the output
        // can be compared byte for byte.
        const auto [nStatus, sBytes] = Unzip({"-p", archive.string(), sName});
        EXPECT_EQ(nStatus, 0) << sName;
        return TextOf(sBytes);
    }

    struct Member_t {
        std::string sName;
        Bytes bytes;
    };

    // Covers the distinct cases: short text, a path with a backslash, a large incompressible
    // block, and data that looks compressed already.
    static std::vector<Member_t> Attachments() {
        Bytes gz = RandomBytes(5000, 9);
        // Only the gzip signature is real, the rest is random; the memory test expects this member
        // to be stored rather than deflated.
        gz[0] = 0x1f;
        gz[1] = 0x8b;
        return {{"header.txt", TextOf("Lumetra bug report\nDescription: frames drop\n")},
                {"logs\\server.txt", LogText(100 * 1024)},
                {"noise.bin", RandomBytes(1 << 20, 4)},
                {"crash.gz", gz}};
    }

    // A failed ASSERT_EQ leaves only this function, so the calling test carries on with the
    // members added so far.
    static void AddAll(ZipWriterHandle_t* pZip, const std::vector<Member_t>& members) {
        for (const Member_t& member : members)
            ASSERT_EQ(ZipAddEntry(pZip, member.sName.c_str(), member.bytes.data(),
                                  static_cast<uint32_t>(member.bytes.size()), ZipMode_Memory),
                      ZipResult_Ok)
                << member.sName;
    }

    // Lets unzip verify the whole archive first and then compares each member's content.
    void ExpectTestsAndExtracts(const std::filesystem::path& archive,
                                const std::vector<Member_t>& members) {
        const auto [nStatus, sOutput] = Unzip({"-t", archive.string()});
        EXPECT_EQ(nStatus, 0) << sOutput;
        for (Member_t member : members) {
            // The writer turns backslashes into slashes, so the members are looked up under the
            // converted names.
            std::replace(member.sName.begin(), member.sName.end(), '\\', '/');
            EXPECT_EQ(Member(archive, member.sName), member.bytes) << member.sName;
        }
    }

    support::CPrivateFolders m_folders;
};

TEST_F(ZipArchive, MemoryArchivePassesUnzipAndExtractsByteIdentical) {
    ZipWriterHandle_t* pZip = ZipCreateWriter(nullptr, 4 << 20, ZipMode_Memory);
    ASSERT_NE(pZip, nullptr);
    const auto members = Attachments();
    AddAll(pZip, members);
    void* pBuffer = nullptr;
    int32_t nLength = 0;
    // Fetching the buffer ends the archive, which is why the late entry below is refused with
    // ZipResult_Ended.
    ASSERT_EQ(ZipGetBuffer(pZip, &pBuffer, &nLength), ZipResult_Ok);
    // Copied before the writer is closed, so the checks below do not depend on its memory.
    const Bytes archive(static_cast<uint8_t*>(pBuffer), static_cast<uint8_t*>(pBuffer) + nLength);
    EXPECT_EQ(ZipAddEntry(pZip, "late.txt", "x", 1, ZipMode_Memory), ZipResult_Ended);
    EXPECT_EQ(ZipCloseWriter(pZip), ZipResult_Ok);

    ExpectTestsAndExtracts(Save(archive), members);
    const auto entries = CentralDirectory(archive);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].sName, "logs/server.txt");
    // Method 8 is deflate and 0 is stored; the flag value 2 is a compression-level hint that has
    // no place on the stored entry.
    EXPECT_EQ(entries[1].usMethod, 8);
    EXPECT_EQ(entries[1].usFlags, 2);
    EXPECT_EQ(entries[3].usMethod, 0) << "compressed already, so stored";
    EXPECT_EQ(entries[3].usFlags, 0);
    // The upper 16 bits hold the Unix mode: 0x8000 marks a regular file, here without permission
    // bits because the data came from memory.
    EXPECT_EQ(entries[0].unAttributes, 0x80000000u);
}

TEST_F(ZipArchive, PipeGetsDataDescriptorsAndStillPasses) {
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    Bytes archive;
    // The archive is over 1 MiB, more than a pipe normally buffers, so without a thread draining
    // it the writer would block. The thread owns the vector until join().
    std::thread reader([&] {
        uint8_t buffer[65536];
        ssize_t nRead;
        while ((nRead = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
            archive.insert(archive.end(), buffer, buffer + nRead);
    });
    const auto members = Attachments();
    ZipWriterHandle_t* pZip = ZipCreateWriter(&pipeEnds[1], 0, ZipMode_Handle);
    ASSERT_NE(pZip, nullptr);
    // The writer goes on with its own duplicate of the descriptor. This copy has to be closed, or
    // the reader would never see the end of the pipe and join() would hang.
    close(pipeEnds[1]);
    AddAll(pZip, members);
    void* pBuffer = nullptr;
    EXPECT_EQ(ZipGetBuffer(pZip, &pBuffer, nullptr), ZipResult_NotMemory);
    EXPECT_EQ(ZipCloseWriter(pZip), ZipResult_Ok);
    reader.join();
    close(pipeEnds[0]);

    ASSERT_GT(archive.size(), 30u);
    // The flags stand at offset 6 of the local header. A pipe cannot be rewound to fill in sizes,
    // so bit 3, value 8, says that they follow the data.
    EXPECT_EQ(Read16(&archive[6]), 8) << "the first local header announces a data descriptor";
    for (const CentralEntry_t& entry : CentralDirectory(archive))
        EXPECT_EQ(entry.usFlags, 8) << entry.sName;
    const Bytes header = members[0].bytes;
    // Fixed header, name, 17 bytes between name and data, then the compressed data: for header.txt
    // that is 30 + 10 + 17 = 57 plus the compressed size from the directory.
    const size_t unDescriptor =
        30 + members[0].sName.size() + 17 + CentralDirectory(archive)[0].unCompressed;
    EXPECT_EQ(Read32(&archive[unDescriptor]), 0x08074B50u);
    ExpectTestsAndExtracts(Save(archive), members);
}

TEST_F(ZipArchive, PipeWithoutReaderFailsTheEntryAndNotTheProcess) {
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    close(pipeEnds[0]);
    ZipWriterHandle_t* pZip = ZipCreateWriter(&pipeEnds[1], 0, ZipMode_Handle);
    ASSERT_NE(pZip, nullptr);
    close(pipeEnds[1]);
    // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default; getting
    // a result back at all is half of what this checks.
    EXPECT_EQ(ZipAddEntry(pZip, "a.txt", "abc", 3, ZipMode_Memory), ZipResult_Write);
    EXPECT_EQ(ZipAddEntry(pZip, "b.txt", "abc", 3, ZipMode_Memory), ZipResult_Failed);
    // Closing reports the original write error, not the ZipResult_Failed that the later entry
    // received.
    EXPECT_EQ(ZipCloseWriter(pZip), ZipResult_Write);
}

TEST_F(ZipArchive, ArchiveBehindAnOpenFileStartsAtItsPosition) {
    const auto path = std::filesystem::path(m_folders.TempPath("prefixed.zip"));
    const int nFile = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(nFile, 0);
    // Moves the file position to 9, where the archive has to begin without overwriting the prefix.
    ASSERT_EQ(write(nFile, "#!prefix\n", 9), 9);
    const auto source = std::filesystem::path(m_folders.TempPath("tool.sh"));
    std::ofstream(source) << "#!/bin/sh\necho hello\n";
    std::filesystem::permissions(source, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    ZipWriterHandle_t* pZip = ZipCreateWriter(&nFile, 0, ZipMode_Handle);
    ASSERT_NE(pZip, nullptr);
    // In this mode the data argument is the path of a file to read, and no length is given.
    EXPECT_EQ(ZipAddEntry(pZip, "bin/tool.sh", source.c_str(), 0, ZipMode_FileName), ZipResult_Ok);
    EXPECT_EQ(ZipAddEntry(pZip, "empty", nullptr, 0, ZipMode_Folder), ZipResult_Ok);
    // A source that cannot be opened fails only its own entry: closing still succeeds, and the
    // directory lists just the other two.
    EXPECT_EQ(
        ZipAddEntry(pZip, "missing", m_folders.TempPath("nothing").c_str(), 0, ZipMode_FileName),
        ZipResult_OpenFile);
    EXPECT_EQ(ZipCloseWriter(pZip), ZipResult_Ok);
    close(nFile);

    const auto [nStatus, sOutput] = Unzip({"-t", path.string()});
    EXPECT_EQ(nStatus, 0) << sOutput;
    EXPECT_EQ(Member(path, "bin/tool.sh"), TextOf("#!/bin/sh\necho hello\n"));
    std::ifstream in(path, std::ios::binary);
    const Bytes whole((std::istreambuf_iterator<char>(in)), {});
    const auto entries = CentralDirectory(whole);
    ASSERT_EQ(entries.size(), 2u);
    // 0x8000 marks a regular file and 0x1C0 is octal 700.
    EXPECT_EQ(entries[0].unAttributes >> 16, 0x81C0u) << "owner read, write and execute";
    EXPECT_EQ(entries[1].sName, "empty/");
    // The upper half, 0x41C0, is a Unix directory with mode 700; the 0x10 in the lower half is the
    // DOS directory attribute. The name gained a trailing slash to match.
    EXPECT_EQ(entries[1].unAttributes, 0x41C00010u);
}

TEST_F(ZipArchive, NamesAreCutAndEmptyArchiveIsTheEndRecordAlone) {
    ZipWriterHandle_t* pZip = ZipCreateWriter(nullptr, 1 << 16, ZipMode_Memory);
    ASSERT_NE(pZip, nullptr);
    void* pBuffer = nullptr;
    int32_t nLength = 0;
    ASSERT_EQ(ZipGetBuffer(pZip, &pBuffer, &nLength), ZipResult_Ok);
    // Just the end record, 22 bytes when it carries no comment.
    EXPECT_EQ(nLength, 22);
    ZipCloseWriter(pZip);

    pZip = ZipCreateWriter(nullptr, 1 << 16, ZipMode_Memory);
    const std::string sLong(300, 'n');
    ASSERT_EQ(ZipAddEntry(pZip, sLong.c_str(), "data", 4, ZipMode_Memory), ZipResult_Ok);
    // Faulty arguments, an empty name or null data with a length, are turned away without harming
    // the writer: the buffer is still delivered and holds the one good entry.
    EXPECT_EQ(ZipAddEntry(pZip, "", "data", 4, ZipMode_Memory), ZipResult_Args);
    EXPECT_EQ(ZipAddEntry(pZip, "a", nullptr, 4, ZipMode_Memory), ZipResult_Args);
    ASSERT_EQ(ZipGetBuffer(pZip, &pBuffer, &nLength), ZipResult_Ok);
    const Bytes archive(static_cast<uint8_t*>(pBuffer), static_cast<uint8_t*>(pBuffer) + nLength);
    ZipCloseWriter(pZip);
    ASSERT_EQ(CentralDirectory(archive).size(), 1u);
    EXPECT_EQ(CentralDirectory(archive)[0].sName, sLong.substr(0, 259));
}

TEST_F(ZipArchive, FullMemoryFailsTheEntryThenEveryLaterOneAndStaysReadable) {
    ZipWriterHandle_t* pZip = ZipCreateWriter(nullptr, 100, ZipMode_Memory);
    ASSERT_NE(pZip, nullptr);
    const Bytes noise = RandomBytes(1000, 5);
    // 1000 random bytes cannot be squeezed into 100, so the entry runs out of memory; from then on
    // the writer refuses further entries with ZipResult_Failed.
    EXPECT_EQ(ZipAddEntry(pZip, "a.bin", noise.data(), 1000, ZipMode_Memory), ZipResult_MemorySize);
    EXPECT_EQ(ZipAddEntry(pZip, "b.txt", "b", 1, ZipMode_Memory), ZipResult_Failed);
    char text[64];
    // ZipResult_Recent asks for the text of the latest result, here the refusal of b.txt, so no
    // other zip call may come in between.
    ZipFormatResult(ZipResult_Recent, text, sizeof(text));
    EXPECT_STREQ(text, "Caller: there was a previous error");
    void* pBuffer = nullptr;
    int32_t nLength = 0;
    EXPECT_EQ(ZipGetBuffer(pZip, &pBuffer, &nLength), ZipResult_Ok);
    // Whatever the failed entry had already written is taken back, which leaves room for the end
    // record.
    EXPECT_EQ(nLength, 22) << "the failed entry is left out";
    const Bytes archive(static_cast<uint8_t*>(pBuffer), static_cast<uint8_t*>(pBuffer) + nLength);
    ZipCloseWriter(pZip);
    EXPECT_TRUE(CentralDirectory(archive).empty());
}

TEST_F(ZipArchive, CentralDirectoryThatDoesNotFitIsReported) {
    // The entry fits, its central record does not.
    ZipWriterHandle_t* pZip = ZipCreateWriter(nullptr, 80, ZipMode_Memory);
    ASSERT_NE(pZip, nullptr);
    // Header and name take 31 bytes before any data. The central record needs at least 47 more and
    // the end record 22, 100 in all against a capacity of 80.
    ASSERT_EQ(ZipAddEntry(pZip, "a", "ab", 2, ZipMode_Memory), ZipResult_Ok);
    void* pBuffer = nullptr;
    int32_t nLength = 0;
    EXPECT_EQ(ZipGetBuffer(pZip, &pBuffer, &nLength), ZipResult_Write);
    EXPECT_LT(nLength, 80);
    EXPECT_EQ(ZipCloseWriter(pZip), ZipResult_Write);
}

TEST(ZipResults, CallsWithoutAWriterAndTheirTexts) {
    // Both outputs start with values other than null and 0, so the checks prove that the failing
    // call resets them.
    void* pBuffer = reinterpret_cast<void*>(1);
    int32_t nLength = 5;
    EXPECT_EQ(ZipGetBuffer(nullptr, &pBuffer, &nLength), ZipResult_Args);
    EXPECT_EQ(pBuffer, nullptr);
    EXPECT_EQ(nLength, 0);
    // A handle that did not come from ZipCreateWriter is recognised and refused.
    ZipWriterHandle_t foreign{7, nullptr};
    EXPECT_EQ(ZipAddEntry(&foreign, "a", "a", 1, ZipMode_Memory), ZipResult_ModeMix);
    // A writer is refused for zero capacity, for a mode that names no target, for a path in a
    // folder that does not exist and for a descriptor that is not open.
    EXPECT_EQ(ZipCreateWriter(nullptr, 0, ZipMode_Memory), nullptr);
    EXPECT_EQ(ZipCreateWriter(nullptr, 10, ZipMode_Folder), nullptr);
    EXPECT_EQ(ZipCreateWriter("/nonexistent/folder/a.zip", 0, ZipMode_FileName), nullptr);
    const int nClosed = 12345;
    EXPECT_EQ(ZipCreateWriter(&nClosed, 0, ZipMode_Handle), nullptr);

    struct Case_t {
        int32_t nCode;
        uint32_t unSize;
        const char* pchText;
        uint32_t unLength;
    };
    // The returned length is that of the full text even when the buffer is smaller: with 4 bytes
    // "Success" becomes "Suc" plus the terminator, and the result is still 7.
    const Case_t cases[] = {
        {ZipResult_Ok, 8, "Success", 7},
        {ZipResult_Ok, 4, "Suc", 7},
        {0x123, 64, "unknown zip result code", 23},
        {ZipResult_DuplicateHandle, 64, "Culdn't duplicate handle", 24},
        {ZipResult_Recent, 64, "Caller: faulty arguments", 24},
    };
    // The last call above failed on its descriptor.
    EXPECT_EQ(ZipFormatResult(ZipResult_Recent, nullptr, 0), 24u);
    // Makes faulty arguments the latest result for the last case. The cases before it only format
    // texts, which must not replace that result.
    ZipGetBuffer(nullptr, nullptr, nullptr);
    for (const Case_t& c : cases) {
        // Prefilled so that a call which writes nothing fails the comparison.
        char text[64] = "untouched";
        EXPECT_EQ(ZipFormatResult(c.nCode, text, c.unSize), c.unLength) << c.pchText;
        EXPECT_STREQ(text, c.pchText);
    }
    EXPECT_EQ(ZipFormatMessage(ZipResult_Ended, nullptr, 0),
              std::strlen("Caller: additions to the zip have already been ended"));
}

} // namespace
