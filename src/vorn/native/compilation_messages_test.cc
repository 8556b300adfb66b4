// Tests of compilation messages built from compiler diagnostics: positions in bytes and UTF-16
// code units, the records without a file, the summaries and the UTF-16 count of bytes that are
// no UTF-8.

#include <string>

#include "gtest/gtest.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "vorn/native/compilation_messages.h"

namespace vorn::native {
namespace {

kest::Source At(const kest::Source::File& file,
                size_t line,
                size_t column,
                size_t end_line,
                size_t end_column) {
    kest::Source source;
    source.file = &file;
    source.range.begin = {line, column};
    source.range.end = {end_line, end_column};
    return source;
}

TEST(CompilationMessages, PositionsInBytesAndUTF16Units) {
    // "a", "é" (2 bytes), a space, "b": the message on the b (column 5) ends at column 6.
    const kest::Source::File file("", "a\xC3\xA9 b\nsecond line");
    kest::diag::List list;
    list.AddError(kest::diag::System::Resolver, "on b", At(file, 1, 5, 1, 6));
    CompilationMessages messages;
    messages.AddMessages(list);
    const WGPUCompilationInfo* info = messages.GetCompilationInfo();
    ASSERT_EQ(info->messageCount, 1u);
    const WGPUCompilationMessage& message = info->messages[0];
    EXPECT_STREQ(message.message, "on b");
    EXPECT_EQ(message.type, WGPUCompilationMessageType_Error);
    EXPECT_EQ(message.lineNum, 1u);
    EXPECT_EQ(message.linePos, 5u);
    EXPECT_EQ(message.offset, 4u);
    EXPECT_EQ(message.length, 1u);
    EXPECT_EQ(message.utf16LinePos, 4u);
    EXPECT_EQ(message.utf16Offset, 3u);
    EXPECT_EQ(message.utf16Length, 1u);
}

TEST(CompilationMessages, CharactersOutsideTheBasicPlaneCountTwoUnits) {
    // U+1F600 (4 bytes) on line 1, then a message on line 2 over "xy" after a 3-byte U+20AC.
    const kest::Source::File file("", "\xF0\x9F\x98\x80\n\xE2\x82\xACxy z");
    kest::diag::List list;
    list.AddWarning(kest::diag::System::Resolver, "on xy", At(file, 2, 4, 2, 6));
    CompilationMessages messages;
    messages.AddMessages(list);
    const WGPUCompilationMessage& message = messages.GetCompilationInfo()->messages[0];
    EXPECT_EQ(message.type, WGPUCompilationMessageType_Warning);
    EXPECT_EQ(message.lineNum, 2u);
    EXPECT_EQ(message.linePos, 4u);
    EXPECT_EQ(message.offset, 8u);  // 4 bytes, the newline, 3 bytes
    EXPECT_EQ(message.length, 2u);
    EXPECT_EQ(message.utf16LinePos, 2u);
    EXPECT_EQ(message.utf16Offset, 4u);  // 2 units, the newline, 1 unit
    EXPECT_EQ(message.utf16Length, 2u);
}

TEST(CompilationMessages, RangesOverSeveralLines) {
    const kest::Source::File file("", "ab\ncd\nef");
    kest::diag::List list;
    list.AddNote(kest::diag::System::Resolver, "span", At(file, 1, 2, 3, 2));
    CompilationMessages messages;
    messages.AddMessages(list);
    const WGPUCompilationMessage& message = messages.GetCompilationInfo()->messages[0];
    EXPECT_EQ(message.type, WGPUCompilationMessageType_Info);
    EXPECT_EQ(message.offset, 1u);
    EXPECT_EQ(message.length, 6u);  // "b\ncd\ne"
    EXPECT_EQ(message.utf16Length, 6u);
    // A list of notes only has records but no summary.
    EXPECT_TRUE(messages.GetFormattedKestMessages().empty());
}

// A list is counted through one index of line starts per file; each of its records must be what
// the message gives when added alone, counted from the start of the text.
TEST(CompilationMessages, AListCountsAsEachMessageAlone) {
    struct Range {
        size_t line, column, end_line, end_column;
    };
    const char* const texts[] = {
        "ascii only\nsecond line\nthird",
        "a\xC3\xA9 b\n\xF0\x9F\x98\x80 x\n\xE2\x82\xAC\xE2\x82\xAC yz",
        "\xFF\x80 bad\n\xC3\nok \xED\xA0\x80 q",
        // Two literals, so that the hex escape of the line separator ends before the "a".
        ("crlf\r\nnext\xE2\x80\xA8"
         "after a separator\n\n\nlast"),
    };
    const Range ranges[] = {
        {1, 1, 1, 2}, {1, 4, 1, 6}, {2, 1, 2, 3}, {2, 3, 3, 2},    {3, 2, 3, 4}, {4, 1, 4, 3},
        {1, 2, 4, 1}, {3, 1, 0, 0}, {9, 1, 9, 2}, {2, 99, 2, 100}, {3, 3, 1, 1}, {1, 1, 20, 1},
    };
    for (const char* text : texts) {
        const kest::Source::File file("", text);
        kest::diag::List list;
        for (const Range& range : ranges) {
            list.AddWarning(kest::diag::System::Resolver, "w",
                            At(file, range.line, range.column, range.end_line, range.end_column));
        }
        CompilationMessages together;
        together.AddMessages(list);
        CompilationMessages alone;
        for (const kest::diag::Diagnostic& diagnostic : list) {
            alone.AddMessage(diagnostic);
        }
        const WGPUCompilationInfo* a = together.GetCompilationInfo();
        const WGPUCompilationInfo* b = alone.GetCompilationInfo();
        ASSERT_EQ(a->messageCount, b->messageCount);
        for (size_t i = 0; i < a->messageCount; ++i) {
            SCOPED_TRACE(testing::Message() << "text " << text << ", range " << i);
            const WGPUCompilationMessage& x = a->messages[i];
            const WGPUCompilationMessage& y = b->messages[i];
            EXPECT_EQ(x.lineNum, y.lineNum);
            EXPECT_EQ(x.linePos, y.linePos);
            EXPECT_EQ(x.offset, y.offset);
            EXPECT_EQ(x.length, y.length);
            EXPECT_EQ(x.utf16LinePos, y.utf16LinePos);
            EXPECT_EQ(x.utf16Offset, y.utf16Offset);
            EXPECT_EQ(x.utf16Length, y.utf16Length);
        }
    }
    // One of them counted by hand: "\xF0\x9F\x98\x80 x" is line 2 of the second text, and x is
    // after 2 units and a space; 4 units and the line break are before the line.
    const kest::Source::File file("", texts[1]);
    kest::diag::List list;
    list.AddNote(kest::diag::System::Resolver, "on x", At(file, 2, 6, 2, 7));
    CompilationMessages messages;
    messages.AddMessages(list);
    const WGPUCompilationMessage& message = messages.GetCompilationInfo()->messages[0];
    EXPECT_EQ(message.offset, 11u);
    EXPECT_EQ(message.utf16Offset, 8u);
    EXPECT_EQ(message.utf16LinePos, 4u);
    EXPECT_EQ(message.utf16Length, 1u);
}

TEST(CompilationMessages, WithoutAFileOnlyTheLineAndColumnStay) {
    kest::Source source;
    source.range.begin = {3, 7};
    source.range.end = {3, 9};
    kest::diag::List list;
    list.AddError(kest::diag::System::Resolver, "no file", source);
    CompilationMessages messages;
    messages.AddMessages(list);
    const WGPUCompilationMessage& message = messages.GetCompilationInfo()->messages[0];
    EXPECT_EQ(message.lineNum, 3u);
    EXPECT_EQ(message.linePos, 7u);
    EXPECT_EQ(message.offset, 0u);
    EXPECT_EQ(message.length, 0u);
    EXPECT_EQ(message.utf16LinePos, 0u);
    EXPECT_EQ(message.utf16Offset, 0u);
    EXPECT_EQ(message.utf16Length, 0u);
}

TEST(CompilationMessages, Summaries) {
    const kest::Source::File file("", "let x = 1;");
    kest::diag::List list;
    list.AddError(kest::diag::System::Resolver, "first", At(file, 1, 1, 1, 4));
    list.AddWarning(kest::diag::System::Resolver, "second", At(file, 1, 5, 1, 6));
    list.AddError(kest::diag::System::Resolver, "third", At(file, 1, 9, 1, 10));
    CompilationMessages messages;
    messages.AddMessages(list);
    ASSERT_EQ(messages.GetFormattedKestMessages().size(), 1u);
    const std::string& summary = messages.GetFormattedKestMessages()[0];
    EXPECT_EQ(summary.substr(0, summary.find('\n')),
              "2 error(s) and 1 warning(s) generated while compiling the shader:");
    EXPECT_NE(summary.find("first"), std::string::npos);

    kest::diag::List warning;
    warning.AddWarning(kest::diag::System::Resolver, "only", At(file, 1, 1, 1, 2));
    messages.AddMessages(warning);
    ASSERT_EQ(messages.GetFormattedKestMessages().size(), 2u);
    const std::string& second = messages.GetFormattedKestMessages()[1];
    EXPECT_EQ(second.substr(0, second.find('\n')),
              "1 warning(s) generated while compiling the shader:");
    EXPECT_EQ(messages.GetCompilationInfo()->messageCount, 4u);

    // Clearing empties the records; the summaries stay.
    messages.ClearMessages();
    EXPECT_EQ(messages.GetCompilationInfo()->messageCount, 0u);
    EXPECT_EQ(messages.GetFormattedKestMessages().size(), 2u);
}

TEST(CompilationMessages, PlainMessages) {
    CompilationMessages messages;
    messages.AddMessage("plain", WGPUCompilationMessageType_Error);
    const WGPUCompilationMessage& message = messages.GetCompilationInfo()->messages[0];
    EXPECT_STREQ(message.message, "plain");
    EXPECT_EQ(message.lineNum, 0u);
    EXPECT_EQ(message.linePos, 0u);
    EXPECT_EQ(message.offset, 0u);
    EXPECT_EQ(message.utf16Offset, 0u);
}

TEST(CompilationMessages, CountOfUTF16Units) {
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String(""), 0u);
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("ascii"), 5u);
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("\xC3\xA9"), 1u);
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("\xE2\x82\xAC"), 1u);
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("\xF0\x9F\x98\x80"), 2u);
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("a\xF0\x9F\x98\x80\xC3\xA9"), 4u);
    // Bytes that decode to no character count one unit each, as replacement characters would: a
    // truncated sequence, a lone continuation byte, an encoded surrogate, an overlong form and a
    // value past U+10FFFF.
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("a\xC3"), 2u);
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("\x80z"), 2u);
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("\xED\xA0\x80"), 3u);
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("\xC0\x80"), 2u);
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("\xF4\x90\x80\x80"), 4u);
    // The characters after them are counted as usual.
    EXPECT_EQ(CountUTF16CodeUnitsFromUTF8String("\xFF\xF0\x9F\x98\x80\xC3\xA9"), 4u);
}

}  // namespace
}  // namespace vorn::native
