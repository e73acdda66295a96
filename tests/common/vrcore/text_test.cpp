/*
 * Feeds literal inputs to the text helpers and compares the answers with literal results, from
 * string handling and encodings to paths and command lines. Where one text goes in and one value
 * comes out, a test hands ExpectMaps a function and a table of pairs. Helpers that write to a
 * buffer, take several arguments or continue from an earlier result are called directly. The tests
 * share no state, so they can run in any order.
 */
#include "vrcore/commandline.h"
#include "vrcore/encoding.h"
#include "vrcore/md5.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "vrcore/uuid.h"

#include "os/names.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Result has to be named when it is not std::string, because it cannot be deduced from a braced
// table. A function pointer carries no default arguments, so functions that need more than the
// text are wrapped in a lambda.
template <typename Result = std::string, typename Function>
void ExpectMaps(Function function, const std::vector<std::pair<std::string, Result>>& cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
    // names the input that failed.
    for (const auto& [sInput, expected] : cases)
        EXPECT_EQ(function(sInput), expected) << "for \"" << sInput << '"';
}

TEST(Strings, FormatsTextOfAnyLength) {
    // 4095 characters and their terminator fill exactly 4096 bytes, and 4096 characters need one
    // byte more, so a fixed buffer of that size would show here.
    for (const size_t unLength : {0, 4095, 4096, 10'000}) {
        const std::string sText(unLength, 'x');
        EXPECT_EQ(FormatString("%s", sText.c_str()), sText);
    }
}

TEST(Strings, CopiesNeverOverrunTheirBuffer) {
    // Six bytes: five marks and the terminator. The writes below may use at most four, so the mark
    // at index 4 must survive to the last check.
    char buffer[] = "#####";
    // The result is the room that the text needs with its terminator, 3 + 1 = 4, whether or not
    // anything was copied.
    EXPECT_EQ(CopyStringToBuffer("abc", nullptr, 9), 4u);
    EXPECT_EQ(CopyStringToBuffer("abc", buffer, 0), 4u);
    EXPECT_STREQ(buffer, "#####");
    // Too little room gives an empty string here, whereas SafeStrCopy below cuts the text to what
    // fits.
    EXPECT_EQ(CopyStringToBuffer("abc", buffer, 3), 4u);
    EXPECT_STREQ(buffer, "");
    CopyStringToBuffer("abc", buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    SafeStrCopy(buffer, 3, "uvwxyz");
    EXPECT_STREQ(buffer, "uv");
    // "1234" needs five bytes. The size of 4 bounds the write although 99 follows it, and -1
    // reports the cut.
    EXPECT_EQ(SafeSnprintf(buffer, 4, 99, "%d", 1234), -1);
    EXPECT_STREQ(buffer, "123");
    EXPECT_EQ(buffer[4], '#');
}

TEST(Strings, SplitsReplacesAndCompares) {
    // Empty text has no parts, but otherwise n separators give n + 1 parts, empty ones included:
    // three commas in "a,,b," make four.
    ExpectMaps<Strings>([](auto s) { return SplitString(s, ','); },
                        {{"", {}}, {",", {"", ""}}, {"a,,b,", {"a", "", "b", ""}}});
    // Inserted text is not searched again: three letters become six, where a rescan would find new
    // matches without end.
    EXPECT_EQ(StringReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(StringReplaceAll("abc", "", "x"), "abc");
    ExpectMaps(TrimString, {{" \ta b\n", "a b"}, {"  ", ""}});
    // The prefix chooses the base, so "010" is octal 8. Reading stops at the first character that
    // is no digit, and no digits at all give 0.
    ExpectMaps<uint64_t>(StringToUint64, {{"0x1F", 31}, {"010", 8}, {"12ab", 12}, {"yes", 0}});

    EXPECT_TRUE(StringHasPrefix("FILE://x", "file:") && StringHasSuffix("a.JSON", ".json"));
    EXPECT_FALSE(StringHasPrefix("fi", "file") || StringHasSuffix("on", ".json"));
    EXPECT_LT(StringCompareIgnoreCase("a", "B"), 0);
    EXPECT_GT(StringCompareIgnoreCase("Ab", "a"), 0);
}

TEST(Strings, AcceptsOnlyWellFormedUtf8) {
    // One character each of one, two, three and four bytes.
    const std::string sEveryLength = "aé€😀";
    EXPECT_EQ(UTF8ToWide(sEveryLength), L"aé€😀");
    EXPECT_EQ(WideToUTF8(L"aé€😀"), sEveryLength);
    EXPECT_EQ(WideToUTF8(std::wstring(1, wchar_t(0xD800))), "");

    ExpectMaps(
        [](const std::string& sText) {
            std::string sRepaired;
            // The repaired text is written for valid input too, with one question mark for each
            // bad byte. UTF8ToWide must refuse the same inputs with an empty result, so an empty
            // row would not fit this table: it is valid, yet its wide form is empty.
            const bool bValid = RepairUTF8(sText.data(), sText.data() + sText.size(), &sRepaired);
            EXPECT_EQ(bValid, sRepaired == sText);
            EXPECT_EQ(bValid, !UTF8ToWide(sText).empty());
            return sRepaired;
        },
        {{sEveryLength, sEveryLength},
         {"x\xFFy", "x?y"},
         {"\xC0\xAF", "??"},           // an overlong slash
         {"\xED\xA0\x80", "???"},      // a surrogate
         {"\xF4\x90\x80\x80", "????"}, // beyond the last code point
         {"x\xE2\x82", "x??"}});
}

TEST(Encoding, Urls) {
    EXPECT_EQ(UrlEncode("/a b/c:d_é+"), "/a%20b/c:d_%C3%A9%2B");
    EXPECT_EQ(UrlEncodeEx("a b", true, ShouldUrlEncodeChar), "a+b");
    EXPECT_EQ(UrlDecodeEx("a+b", true), "a b");
    // The plain decoder leaves a plus sign alone. An escape with wrong digits stays as text, but
    // one cut off by the end is dropped.
    ExpectMaps(UrlDecode, {{"a%2Fb%2f+", "a/b/+"}, {"%zz1", "%zz1"}, {"a%2", "a"}, {"a%", "a"}});
}

TEST(Encoding, Base64BothWays) {
    // The lengths cover two, one and no padding characters. The last row's bits split into 62, 63,
    // 63, 62, the two values whose signs are neither letters nor digits.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xFE", "+//+"}};
    for (const auto& [sBytes, sText] : cases) {
        EXPECT_EQ(Base64Encode(sBytes.data(), sBytes.size()), sText);
        EXPECT_EQ(Base64Decode(sText), sBytes);
    }
    // Decoding ends at padding or a foreign character and keeps what came before. A single
    // left-over character holds six bits, too few for a byte.
    ExpectMaps(Base64Decode, {{"Zg==Zm8=", "f"}, {"Zm9v!Zm9v", "foo"}, {"Zm9vY", "foo"}});
}

TEST(Encoding, DigestsMatchTheirStandards) {
    // MD5 adds at least nine bytes of padding and length, so 56 letters no longer fit one block of
    // 64: 56 + 9 = 65.
    ExpectMaps([](auto s) { return HexEncode(MD5Digest(s.data(), s.size()).data(), 16); },
               {{"", "d41d8cd98f00b204e9800998ecf8427e"},
                {"abc", "900150983cd24fb0d6963f7d28e17f72"},
                {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
                {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"}});

    // A checksum can be continued from an earlier result, and an empty piece leaves it unchanged.
    // The pieces together are "123456789", whose CRC-32 is the well-known check value.
    const uint32_t unFirstPart = ComputeCRC32(ComputeCRC32(0, "1234", 4), nullptr, 0);
    EXPECT_EQ(ComputeCRC32(unFirstPart, "56789", 5), 0xCBF43926u);
}

TEST(Uuid, RoundTripsAndRefusesOtherText) {
    Uuid_t made, other, read{};
    ASSERT_TRUE(GenerateUuid(made) && GenerateUuid(other));
    EXPECT_NE(made, other);
    ASSERT_TRUE(UuidFromString(StringToUpper(UuidToString(made)), read));
    for (const char* pchText :
         {"", "01234567-89ab-cdef-0123-456789abcdeg", "0123456789ab-cdef-0123-4567-89abcdef",
          "01234567-89ab-cdef-0123-456789abcdef0"})
        EXPECT_FALSE(UuidFromString(pchText, read)) << pchText;
    // The refused texts were parsed into the same variable, so this shows that a failure leaves
    // the earlier value in place.
    EXPECT_EQ(read, made);
}

TEST(Paths, Compact) {
    // A path that ends in a dot segment keeps a final slash. Climbing above the root gives an
    // empty result, while a relative path keeps the parent steps that it cannot resolve. Names
    // that merely contain two dots are ordinary.
    ExpectMaps([](auto s) { return CompactPath(s); }, {{"/a/./b/../c", "/a/c"},
                                                       {"a\\b\\..\\c", "a/c"},
                                                       {"/a//b/../c", "/a/c"},
                                                       {"./a/.", "a/"},
                                                       {"/a/b/..", "/a/"},
                                                       {"/a/..", "/"},
                                                       {"/a/../../b", ""},
                                                       {"../../a", "../../a"},
                                                       {"a/../../b", "../b"},
                                                       {"a/..b/c..", "a/..b/c.."},
                                                       {"", ""}});
    EXPECT_TRUE(PathsEqual("/a\\b/../c", "/a/c"));
    EXPECT_FALSE(PathsEqual("/A", "/a"));
}

TEST(Paths, JoinAndTakeApart) {
    EXPECT_EQ(JoinPath4("", "/", "a\\", "b"), "/a/b");
    EXPECT_EQ(MakeAbsolutePath("..\\x", "/a/b"), "/a/x");
    EXPECT_EQ(MakeAbsolutePath("x", "relative"), "");
    // Without a slash both functions return the whole text, so the two halves cannot simply be
    // joined again.
    ExpectMaps([](auto s) { return StripFilename(s) + "|" + GetFileName(s); },
               {{"/a/b.c", "/a|b.c"}, {"/a", "|a"}, {"a", "a|a"}});
    // The last dot counts only within the last segment, so the folder "a.d" gives "b" no
    // extension.
    ExpectMaps([](auto s) { return StripExtension(s) + "|" + GetFileExtension(s); },
               {{"a.b.c", "a.b|c"}, {"a.d/b", "a.d/b|"}, {".x", "|x"}});
    ExpectMaps([](auto s) { return StripTrailingSlashes(s); }, {{"a//", "a"}, {"//", "/"}});
    // Only the dot before the extension survives, and not even that one at the start of the name.
    ExpectMaps(SanitizeFileName, {{"../a:b.c.txt", "___a_b_c.txt"}, {"..", "__"}, {".x", "_x"}});
}

TEST(Paths, FileUrls) {
    // Text that has a scheme already comes back untouched, its blank unescaped.
    ExpectMaps(
        [](auto s) { return MakeAbsoluteUrl(s, "/base"); },
        {{"a b\\c.png", "file:///base/a%20b/c.png"}, {"HTTP://x y", "HTTP://x y"}, {"", ""}});
    ExpectMaps(FileUrlToPath, {{"FILE:///base/a%20b", "/base/a b"}, {"http://x", ""}});
}

TEST(Paths, WindowsNamesHaveALinuxForm) {
    // The last row guards against loose matching: "win32" inside a longer word and ".exe" on a
    // folder stay as they are.
    ExpectMaps(os::MapPlatformName, {{"bin\\win64\\trackhub.EXE", "bin/linux64/trackhub"},
                                     {"bin/win32/driver_x.dll", "bin/linux64/driver_x.so"},
                                     {"runtime_win64.json", "runtime_linux64.json"},
                                     {"/home/erwin32/a.exe/b", "/home/erwin32/a.exe/b"}});
}

TEST(CommandLine, SplitsAtBlanksOutsideQuotes) {
    // Quotes group text without ending the argument, so "a b"c gives one piece. A backslash is
    // dropped only before a quote, and an unclosed quote runs to the end.
    ExpectMaps<Strings>(SplitArguments, {{"  ", {}},
                                         {"-a  b", {"-a", "b"}},
                                         {R"(-lang "pt br" "")", {"-lang", "pt br", ""}},
                                         {R"(--x="a b"c \"q\" d\e)", {"--x=a bc", "\"q\"", "d\\e"}},
                                         {"\"open end", {"open end"}}});
}

} // namespace
