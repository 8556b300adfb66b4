// Tests of reading whole files as bytes and as words, and their failures.
#include "tools/stage_repeater/file_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace kest::cmd {
namespace {

// A file of its own for the test, removed at the end.
class TemporaryFile {
  public:
    // The file exists, closed and filled, once the constructor returns. If mkstemp fails, path_
    // stays empty and nothing is written.
    explicit TemporaryFile(const std::string& contents) {
        // A writable array, because mkstemp replaces the X characters in place with the name it
        // chose.
        char path[] = "/tmp/read_whole_file_XXXXXX";
        int fd = mkstemp(path);
        if (fd >= 0) {
            close(fd);
            path_ = path;
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes it before a test reads the file.
            std::ofstream(path_, std::ios::binary) << contents;
        }
    }
    ~TemporaryFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

TEST(ReadWholeFileTest, BytesAndWords) {
    // The explicit length keeps the zero bytes; without it the string would end after the first
    // four.
    const std::string contents("\x03\x02\x23\x07\x00\x00\x01\x00\xff", 9);
    TemporaryFile file(contents);
    // Old content of another length shows that the read replaces the buffer and does not append to
    // it.
    std::vector<uint8_t> bytes = {42, 42};
    ASSERT_TRUE(ReadWholeFile(file.path(), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), contents);

    // Nine bytes are no whole number of words, so the last one is dropped. The reader swaps
    // nothing: on a little-endian host 03 02 23 07 becomes 0x07230203 and 00 00 01 00 becomes
    // 0x00010000.
    TemporaryFile words_file(contents.substr(0, 8));
    std::vector<uint32_t> words = {1, 2, 3};
    ASSERT_TRUE(ReadWholeFile(words_file.path(), &words));
    EXPECT_EQ(words, (std::vector<uint32_t>{0x07230203u, 0x00010000u}));

    // An empty file is no words at all.
    TemporaryFile empty("");
    // `words` still holds the two words read above, so this also checks that an empty file clears
    // the buffer.
    ASSERT_TRUE(ReadWholeFile(empty.path(), &words));
    EXPECT_TRUE(words.empty());
    ASSERT_TRUE(ReadWholeFile(empty.path(), &bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(ReadWholeFileTest, Failures) {
    TemporaryFile six("abcdef");
    struct Case {
        const char* name;
        std::string path;
        bool words;
        bool null_buffer;
        std::string expected;
    };
    const Case cases[] = {
        {"a size that is no number of words", six.path(), true, false,
         "File " + six.path() +
             " does not contain an integral number of objects: 6 bytes in the file, require 4 "
             "bytes per object\n"},
        {"no such file", "/nonexistent/file.spv", false, false,
         "Failed to open /nonexistent/file.spv\n"},
        {"no buffer", six.path(), false, true, "The buffer pointer was null\n"},
        {"no buffer for words", six.path(), true, true, "The buffer pointer was null\n"},
        {"a folder", "/tmp", false, false, "Failed to read /tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = {7};
        std::vector<uint32_t> words = {7};
        testing::internal::CaptureStderr();
        // Each inner conditional has the type of its vector pointer even when it yields null, so
        // the null cases still reach the overload they name.
        bool read = c.words ? ReadWholeFile(c.path, c.null_buffer ? nullptr : &words)
                            : ReadWholeFile(c.path, c.null_buffer ? nullptr : &bytes);
        std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(read);
        // Searching backwards from position 0 can match only at the start, so `expected` is a
        // prefix. The folder case relies on this: its text stops before the reason.
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
        // A failure before the read leaves the buffer as it was.
        if (c.words || c.null_buffer) {
            EXPECT_EQ(bytes, std::vector<uint8_t>{7});
            EXPECT_EQ(words, std::vector<uint32_t>{7});
        }
    }
}

}  // namespace
}  // namespace kest::cmd
