/*
 * Pins down how RealFileSource opens, names, reads, seeks and closes files, together with the
 * helpers FileNameFromPath and GetFileSize64 and the defaults of the IMediaSource base. Most tests
 * write a small file into a temporary directory, or use a path that does not exist, and open it
 * through OpenPath. An open that fails with -2 still records the file name, so the name tests need
 * no real files. GetName reports the name's length in UTF-8 bytes, while the wide string it hands
 * out may be shorter.
 */
#include "source/real_file_source.h"

#include <gtest/gtest.h>


#include <fstream>
#include <string>
#include <vector>

#include "source/file_utils.h"
#include "support/named_pipe.h"
#include "support/temp_dir.h"

namespace {

std::string WriteFile(const TempDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

int OpenPath(RealFileSource& source, const std::string& path) {
    return source.Open(path.c_str(), static_cast<int>(path.size()));
}

// A null path or a length below 3 gives -3 before the file system matters; a path that does not
// lead to a regular file gives -2. The length argument decides, not the string: an existing file
// passed with length 2 is still -3.
TEST(RealFileSource, OpenResults) {
    TempDir dir;
    const std::string existing = WriteFile(dir, "clip.bin", "0123456789");
    struct Case {
        const char* what;
        const char* path;
        int length;
        int expected;
    } cases[] = {
        {"null path", nullptr, 10, -3},
        {"two characters", "ab", 2, -3},
        {"length 2 for a longer path", existing.c_str(), 2, -3},
        {"three characters reach the file system", "abc", 3, -2},
        {"missing file", "/nonexistent/dir/clip.mp4", 25, -2},
        {"a directory", dir.path().c_str(), static_cast<int>(dir.path().size()), -2},
        {"existing file", existing.c_str(), static_cast<int>(existing.size()), 0},
    };
    for (const Case& c : cases) {
        RealFileSource source;
        EXPECT_EQ(source.Open(c.path, c.length), c.expected) << c.what;
    }
}

// Opening a pipe for reading normally blocks until some process opens it for writing, so the call
// runs under a bound and reports whether it had to wait. The refused source reads as empty but
// keeps its name.
TEST(RealFileSource, NamedPipeIsRefusedWithoutWaitingForAWriter) {
    const NamedPipe pipe("pipe.mp4");
    ASSERT_TRUE(pipe.ok());
    RealFileSource source;
    bool waited = false;
    EXPECT_EQ(pipe.CallBounded([&](const char* path) { return OpenPath(source, path); }, &waited), -2);
    EXPECT_FALSE(waited) << "Open waited for a writer";
    char buffer[4];
    EXPECT_EQ(source.Read(buffer, 4), 0);
    wchar_t* name = nullptr;
    EXPECT_EQ(source.GetName(&name), 8);
    EXPECT_EQ(std::wstring(name), L"pipe.mp4");
}

// The device exists and can be read, so the refusal must come from its not being a regular file.
TEST(RealFileSource, DeviceIsRefused) {
    RealFileSource source;
    EXPECT_EQ(OpenPath(source, "/dev/zero"), -2);
}

TEST(RealFileSource, MissingFileStillTakesNameAndSizeZero) {
    RealFileSource source;
    ASSERT_EQ(OpenPath(source, "/nonexistent/dir/clip.mp4"), -2);
    EXPECT_EQ(source.GetSize(), 0);
    wchar_t* name = nullptr;
    EXPECT_EQ(source.GetName(&name), 8);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name), L"clip.mp4");
}

// The function returns the name's length, or 0 with the output left alone when nothing follows the
// last separator. A backslash takes precedence over a slash: "D:\incoming/clip.mp4" is cut after
// the backslash only, which leaves 8 + 1 + 8 = 17 characters.
TEST(FileNameFromPath, NameTable) {
    struct Case {
        const char* path;
        const char* name;
        int length;
    } cases[] = {
        {"C:\\movies\\clip.mp4", "clip.mp4", 8},
        {"media/films/clip.mp4", "clip.mp4", 8},
        {"clip.mp4", "clip.mp4", 8},
        {"D:\\incoming/clip.mp4", "incoming/clip.mp4", 17},
        {"C:\\movies\\", "unchanged", 0},
        {"media/", "unchanged", 0},
    };
    for (const Case& c : cases) {
        // A starting value that no path yields shows whether the function wrote to the name.
        std::string name = "unchanged";
        EXPECT_EQ(FileNameFromPath(c.path, name), c.length) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
    std::string name = "unchanged";
    EXPECT_EQ(FileNameFromPath(nullptr, name), 0);
    EXPECT_EQ(name, "unchanged");
}

TEST(RealFileSource, GetNameOfWindowsStylePath) {
    RealFileSource source;
    const char* path = "C:\\movies\\clip.mp4";
    // The result is not checked, as only the name matters here; 18 is the path's full length.
    source.Open(path, 18);
    wchar_t* name = nullptr;
    EXPECT_EQ(source.GetName(&name), 8);
    EXPECT_EQ(std::wstring(name), L"clip.mp4");
}

TEST(RealFileSource, OverlongNameStaysInsideItsBuffer) {
    const std::string path = "/nonexistent/" + std::string(1000, 'n');
    RealFileSource source;
    EXPECT_EQ(OpenPath(source, path), -2);
    wchar_t* name = nullptr;
    // The length returned is that of the whole name, 1000, though the wide string stops at 255. It
    // must not be used to index that string.
    EXPECT_EQ(source.GetName(&name), 1000);
    EXPECT_EQ(std::wstring(name), std::wstring(255, L'n'));
}

// Names are UTF-8; bytes that are not become the wide character of the same
// value, so no name is blank or cut.
TEST(RealFileSource, NamesInAnyScript) {
    struct Case {
        const char* what;
        const char* name;
        const wchar_t* wide;
    } cases[] = {
        {"Latin", "caf\xc3\xa9.bin", L"caf\u00e9.bin"},
        {"Cyrillic", "\xd0\xb2\xd0\xb8\xd0\xb4\xd0\xb5\xd0\xbe.mp4", L"\u0432\u0438\u0434\u0435\u043e.mp4"},
        {"CJK", "\xe5\x8b\x95\xe7\x94\xbb.mp4", L"\u52d5\u753b.mp4"},
        {"beyond 16 bits", "\xf0\x9f\x8e\xac.mp4", L"\U0001F3AC.mp4"},
        {"Latin-1, not UTF-8", "caf\xe9.bin", L"caf\u00e9.bin"},
        {"stray continuation", "a\x80z", L"a\u0080z"},
        {"overlong slash", "a\xc0\xafz", L"a\u00c0\u00afz"},
        {"encoded surrogate", "a\xed\xa0\x80z", L"a\u00ed\u00a0\u0080z"},
        {"beyond U+10FFFF", "a\xf4\x90\x80\x80z", L"a\u00f4\u0090\u0080\u0080z"},
        {"cut at the end", "ab\xe2\x82", L"ab\u00e2\u0082"},
        {"lead before a new sequence", "\xe2\xc3\xa9", L"\u00e2\u00e9"},
    };
    // The expected length counts bytes: the Latin name has 9, but 8 wide characters. Decoding
    // resumes right after a bad byte, so in E2 C3 A9 the E2 stands alone and C3 A9 still becomes
    // one character.
    for (const Case& c : cases) {
        RealFileSource source;
        EXPECT_EQ(OpenPath(source, std::string("/nonexistent/") + c.name), -2) << c.what;
        wchar_t* name = nullptr;
        EXPECT_EQ(source.GetName(&name), static_cast<int>(std::string(c.name).size())) << c.what;
        ASSERT_NE(name, nullptr) << c.what;
        EXPECT_EQ(std::wstring(name), c.wide) << c.what;
    }
}

TEST(RealFileSource, OpensAFileWithANonAsciiName) {
    TempDir dir;
    const std::string path = WriteFile(dir, "caf\xc3\xa9.bin", "0123456789");
    RealFileSource source;
    ASSERT_EQ(OpenPath(source, path), 0);
    EXPECT_EQ(source.GetSize(), 10);
    wchar_t* name = nullptr;
    EXPECT_EQ(source.GetName(&name), 9);
    EXPECT_EQ(std::wstring(name), L"caf\u00e9.bin");
}

// The wide name holds 255 characters; a character beyond 16 bits that needs
// two of them where wchar_t is 16 bits is never split.
TEST(RealFileSource, LongNonAsciiNamesStopAtTheBound) {
    struct Case {
        const char* what;
        const char* character;
        const wchar_t* wide;
    } cases[] = {
        {"two-byte characters", "\xc3\xa9", L"\u00e9"},
        {"four-byte characters", "\xf0\x9f\x8e\xac", L"\U0001F3AC"},
        {"bytes that are not UTF-8", "\xff", L"\u00ff"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (int i = 0; i < 300; ++i) name += c.character;
        // Built from whole characters only. Where the wide form takes one unit, 255 fit; where it
        // takes two, 127 fit and the string ends at 254 units.
        std::wstring expected;
        const std::wstring one(c.wide);
        while (expected.size() + one.size() <= 255) expected += one;
        RealFileSource source;
        EXPECT_EQ(OpenPath(source, "/nonexistent/" + name), -2) << c.what;
        wchar_t* wide = nullptr;
        // 300 repeats of a two-byte character give 600 here, however short the wide name is.
        EXPECT_EQ(source.GetName(&wide), static_cast<int>(name.size())) << c.what;
        EXPECT_EQ(std::wstring(wide), expected) << c.what;
    }
}

TEST(RealFileSource, ReadSeekAndSize) {
    TempDir dir;
    const std::string path = WriteFile(dir, "data.bin", "0123456789");
    RealFileSource source;
    ASSERT_EQ(OpenPath(source, path), 0);
    EXPECT_EQ(source.GetSize(), 10);

    char buffer[16] = {};
    // These three reads must return 0 and leave the position at the start, which the read of
    // "0123" then proves.
    EXPECT_EQ(source.Read(buffer, 0), 0);
    EXPECT_EQ(source.Read(buffer, -5), 0);
    EXPECT_EQ(source.Read(nullptr, 4), 0);
    EXPECT_EQ(source.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123") << "zero and negative sizes must not move the position";

    // Three back from the end of 10 bytes is position 7, so a request for 16 gets the 3 bytes
    // left. Seek returns 0 on success, not the new position.
    EXPECT_EQ(source.Seek(-3, 2), 0);
    EXPECT_EQ(source.Read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(source.Read(buffer, 16), 0) << "end of file";

    EXPECT_EQ(source.Seek(2, 0), 0);
    // Moves on from 2 to 3, where the byte is '3'.
    EXPECT_EQ(source.Seek(1, 1), 0);
    EXPECT_EQ(source.Read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], '3');
    EXPECT_EQ(source.Seek(0, 7), -1) << "whence outside 0..2";
    EXPECT_EQ(source.Seek(-100, 0), -1);
}

TEST(RealFileSource, AfterCloseReadsAndSeeksDoNothingButSizeRemains) {
    TempDir dir;
    const std::string path = WriteFile(dir, "data.bin", "0123456789");
    RealFileSource source;
    ASSERT_EQ(OpenPath(source, path), 0);
    source.Close();
    char buffer[4];
    EXPECT_EQ(source.Read(buffer, 4), 0);
    // An open source answers -1 to this whence; 0 shows that a closed one returns before looking
    // at its arguments.
    EXPECT_EQ(source.Seek(0, 7), 0);
    // The size is still reported though the file is closed.
    EXPECT_EQ(source.GetSize(), 10);
    source.Close();  // a second close is harmless
}

TEST(RealFileSource, FilesBeyondFourGiB) {
    TempDir dir;
    const std::string path = dir.File("big.bin");
    // Widened before the shift, as 5 << 30 does not fit in a 32-bit int. Cut to 32 bits, the size
    // would read as 1 GiB + 7, so a narrow type anywhere on the way shows up.
    const int64_t size = (int64_t{5} << 30) + 7;
    {
        // Written only at its end: sparse, no real disk use.
        std::ofstream file(path, std::ios::binary);
        file.seekp(size - 3);
        file.write("END", 3);
        // The block ends after this check, which closes the file and makes its full size visible
        // to the calls below.
        ASSERT_TRUE(file.good());
    }
    EXPECT_EQ(GetFileSize64(path.c_str()), size);
    RealFileSource source;
    ASSERT_EQ(OpenPath(source, path), 0);
    EXPECT_EQ(source.GetSize(), size);
    ASSERT_EQ(source.Seek(size - 3, 0), 0);
    char buffer[3];
    ASSERT_EQ(source.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "END");
    ASSERT_EQ(source.Seek(int64_t{4} << 30, 0), 0);
    EXPECT_EQ(source.Read(buffer, 1), 1);
    // The part that was never written reads as zeros.
    EXPECT_EQ(buffer[0], '\0');
}

// Failure gives 0, so the result alone does not tell a missing file from an empty one.
TEST(GetFileSize64, NullAndMissing) {
    EXPECT_EQ(GetFileSize64(nullptr), 0);
    EXPECT_EQ(GetFileSize64("/nonexistent/file"), 0);
}

TEST(GetFileSize64, PatternIsANameNotASearch) {
    TempDir dir;
    WriteFile(dir, "a.bin", "0123456789");
    EXPECT_EQ(GetFileSize64(dir.File("a.bin").c_str()), 10);
    // A wildcard search would match a.bin and give 10; taken literally, no such file exists.
    EXPECT_EQ(GetFileSize64(dir.File("*.bin").c_str()), 0);
    EXPECT_EQ(GetFileSize64(dir.File("?.bin").c_str()), 0);
}

// Leaves SetTag, GetName and Reserved to the base class, whose behaviour the next test checks.
// Release deletes the object, so it may only be called on one made with new, not on the local one
// below.
struct BareSource : IMediaSource {
    int Open(const char*, int) override { return 0; }
    void Close() override {}
    int64_t GetSize() override { return 0; }
    int Read(void*, int) override { return 0; }
    int64_t Seek(int64_t, int) override { return 0; }
    void Release() override { delete this; }
};

TEST(IMediaSource, BareDerivativeDefaults) {
    BareSource source;
    EXPECT_EQ(source.m_tag, 0);
    EXPECT_EQ(source.Reserved(12345), 0);
    wchar_t sentinel = L'z';
    // Points at a known character so that the test can tell whether the default GetName changed
    // the pointer.
    wchar_t* name = &sentinel;
    EXPECT_EQ(source.GetName(&name), 0);
    EXPECT_EQ(name, &sentinel);
    source.SetTag(42);
    EXPECT_EQ(source.m_tag, 42);
}

TEST(RealFileSource, ReleaseDestroysAnOpenSource) {
    TempDir dir;
    const std::string path = WriteFile(dir, "data.bin", "x");
    // Held by a raw pointer because Release destroys the object; a local variable or smart pointer
    // would destroy it a second time.
    auto* source = new RealFileSource;
    ASSERT_EQ(OpenPath(*source, path), 0);
    source->Release();  // LeakSanitizer reports a file that Release left open
}

}  // namespace
