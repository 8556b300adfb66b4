// Tests of environment variables, paths and text conversions against the C library.

#include "vorn/common/system_utils.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"

namespace vorn {
namespace {

// These tests check the environment, path and text conversion functions against the C library, the
// running process and hand-written UTF-8 and UTF-16 pairs. The environment tests share one
// variable name, which the fixture clears around each test, and they read results back through
// `getenv` rather than only through the wrapper under test. Scoped overrides sit in inner blocks,
// so that their destructors have run before the final check. The path and conversion tests keep no
// state between them.
constexpr const char* kVariable = "VORN_SYSTEM_UTILS_TEST_VARIABLE";

// The environment belongs to the whole process, so the variable is removed both before and after
// each test. Several tests leave "original" set at their end and rely on this.
class EnvironmentTest : public testing::Test {
  protected:
    void SetUp() override { unsetenv(kVariable); }
    void TearDown() override { unsetenv(kVariable); }
};

TEST_F(EnvironmentTest, MissingVariableReadsAsUnsetWithoutLogging) {
    testing::internal::CaptureStderr();
    auto [value, is_set] = GetEnvironmentVar(kVariable);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(value, "");
    EXPECT_FALSE(is_set);
}

TEST_F(EnvironmentTest, EmptyValueReadsAsSet) {
    ASSERT_TRUE(SetEnvironmentVar(kVariable, ""));
    auto [value, is_set] = GetEnvironmentVar(kVariable);
    EXPECT_EQ(value, "");
    EXPECT_TRUE(is_set);
}

TEST_F(EnvironmentTest, SetAndDeleteAgreeWithTheCLibrary) {
    ASSERT_TRUE(SetEnvironmentVar(kVariable, "value"));
    ASSERT_NE(std::getenv(kVariable), nullptr);
    EXPECT_STREQ(std::getenv(kVariable), "value");
    EXPECT_EQ(GetEnvironmentVar(kVariable), std::make_pair(std::string("value"), true));

    ASSERT_TRUE(SetEnvironmentVar(kVariable, nullptr));
    EXPECT_EQ(std::getenv(kVariable), nullptr);
}

TEST_F(EnvironmentTest, InvalidNamesAreRefused) {
    // `setenv` itself refuses the empty name and a name with '='; null is turned away before the C
    // library is called.
    EXPECT_FALSE(SetEnvironmentVar("", "value"));
    EXPECT_FALSE(SetEnvironmentVar("A=B", "value"));
    EXPECT_FALSE(SetEnvironmentVar(nullptr, "value"));
    EXPECT_FALSE(GetEnvironmentVar(nullptr).second);
}

TEST_F(EnvironmentTest, ScopedOverrideOfAMissingVariableDeletesItAgain) {
    {
        ScopedEnvironmentVar scoped(kVariable, "temporary");
        EXPECT_STREQ(std::getenv(kVariable), "temporary");
    }
    EXPECT_EQ(std::getenv(kVariable), nullptr);
}

TEST_F(EnvironmentTest, ScopedOverrideRestoresTheOldValue) {
    setenv(kVariable, "original", 1);
    {
        ScopedEnvironmentVar scoped;
        EXPECT_TRUE(scoped.Set(kVariable, "temporary"));
        EXPECT_STREQ(std::getenv(kVariable), "temporary");
    }
    EXPECT_STREQ(std::getenv(kVariable), "original");

    // An override that deletes the variable for a while.
    {
        // A successful deletion also counts as a change made by this object, so the destructor
        // puts "original" back.
        ScopedEnvironmentVar scoped(kVariable, nullptr);
        EXPECT_EQ(std::getenv(kVariable), nullptr);
    }
    EXPECT_STREQ(std::getenv(kVariable), "original");
}

TEST_F(EnvironmentTest, SecondSetThroughTheSameObjectStillRestoresTheOriginal) {
    setenv(kVariable, "original", 1);
    {
        ScopedEnvironmentVar scoped(kVariable, "first");
        // This call first restores "original" and then records it as the previous value. Without
        // that step the destructor would go back to "first".
        scoped.Set(kVariable, "second");
        EXPECT_STREQ(std::getenv(kVariable), "second");
    }
    EXPECT_STREQ(std::getenv(kVariable), "original");
}

TEST_F(EnvironmentTest, DefaultAndFailedOverridesChangeNothing) {
    setenv(kVariable, "original", 1);
    { ScopedEnvironmentVar scoped; }
    {
        ScopedEnvironmentVar scoped;
        // The refused call leaves the object marked as not set, so its destructor skips the
        // restore.
        EXPECT_FALSE(scoped.Set("", "value"));
    }
    EXPECT_STREQ(std::getenv(kVariable), "original");
}

TEST(PathTest, DirectoryOfPath) {
    struct Case {
        const char* path;
        std::optional<std::string> directory;
    };
    const Case cases[] = {
        {"/usr/bin/program", "/usr/bin/"}, {"/usr/bin/", "/usr/bin/"}, {"/program", "/"},
        {"program", std::nullopt},         {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(detail::DirectoryOfPath(c.path), c.directory);
    }
}

TEST(PathTest, ExecutableAndModuleAgreeWithTheSystem) {
    std::optional<std::string> executable = GetExecutablePath();
    ASSERT_TRUE(executable.has_value());
    EXPECT_EQ(executable->front(), '/');
    EXPECT_EQ(access(executable->c_str(), X_OK), 0);
    // This ties the test to the file name of its binary: a renamed test program must keep this
    // text in its path.
    EXPECT_NE(executable->find("vorn_common_test"), std::string::npos);

    std::optional<std::string> directory = GetExecutableDirectory();
    ASSERT_TRUE(directory.has_value());
    EXPECT_EQ(directory->back(), '/');
    EXPECT_EQ(executable->compare(0, directory->size(), *directory), 0);

    // The runtime is linked statically into the test, so its module is the executable.
    EXPECT_EQ(GetModulePath(), executable);
    EXPECT_EQ(GetModuleDirectory(), directory);
    EXPECT_STREQ(GetPathSeparator(), "/");
}

TEST(TextConversionTest, RoundTrips) {
    struct Case {
        const char* utf8;
        const char16_t* utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"ascii", u"ascii"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    // U+1F600 shows the surrogate arithmetic: less 0x10000 it is 0xF600, whose upper bits 0x3D
    // give 0xD83D and whose low ten bits 0x200 give 0xDE00.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToWide(c.utf8), std::u16string(c.utf16));
        EXPECT_EQ(WideToUtf8(c.utf16), std::string(c.utf8));
    }
    EXPECT_EQ(Utf8ToWide(nullptr), u"");
    EXPECT_EQ(WideToUtf8(nullptr), "");
}

TEST(TextConversionTest, IllFormedInputBecomesReplacementCharacters) {
    struct Case {
        const char* utf8;
        const char16_t* utf16;
    };
    // The replacement follows the Unicode standard's practice of one U+FFFD per maximal
    // ill-formed subpart.
    const Case cases[] = {
        {"\x80", u"\uFFFD"},
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},                            // cut short
        {"\xE2\x82"
         "a",
         u"\uFFFDa"},
    };
    // The number of replacements shows how many bytes each failure drops. In E2 82 'a' the third
    // byte fails, so two bytes go as one U+FFFD and 'a' survives. In ED A0 80 the second byte
    // already exceeds 0x9F, so ED goes alone, and A0 and 80 then fail as leads.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        EXPECT_EQ(Utf8ToWide(c.utf8), std::u16string(c.utf16));
    }
    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    const char16_t lone_low[] = {0xDC00, 0};
    // The literal is split because a hex escape would take the 'b' as another digit.
    EXPECT_EQ(WideToUtf8(lone_high),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(WideToUtf8(lone_low), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vorn
