// Tests of Diagnostic and List: defaults, error counting, order, appending, copies and moves.

#include "kest/utils/diagnostic/diagnostic.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace kest::diag {
namespace {

// Returns the texts in list order, so one comparison covers content, order and length together.
std::vector<std::string> MessagesOf(const List& list) {
    std::vector<std::string> messages;
    for (const Diagnostic& diagnostic : list) {
        messages.push_back(diagnostic.message);
    }
    return messages;
}

// The system is fixed and no source is set, since the tests using this helper look at severity,
// message and order.
Diagnostic Make(Severity severity, std::string message) {
    Diagnostic diagnostic;
    diagnostic.severity = severity;
    diagnostic.system = System::Resolver;
    diagnostic.message = std::move(message);
    return diagnostic;
}

TEST(DiagnosticTest, DefaultDiagnostic) {
    Diagnostic diagnostic;
    EXPECT_EQ(diagnostic.severity, Severity::Error);
    EXPECT_EQ(diagnostic.source.range, Source::Range{});
    EXPECT_EQ(diagnostic.source.file, nullptr);
    EXPECT_TRUE(diagnostic.message.empty());
    EXPECT_EQ(diagnostic.owned_file, nullptr);
}

TEST(DiagnosticTest, SystemValues) {
    // Lists are read by the runtime by number, so the numbers are part of the interface.
    EXPECT_EQ(static_cast<uint32_t>(System::Constant), 3u);
    EXPECT_EQ(static_cast<uint32_t>(System::Inspector), 4u);
    EXPECT_EQ(static_cast<uint32_t>(System::Intrinsics), 5u);
    EXPECT_EQ(static_cast<uint32_t>(System::IR), 6u);
    EXPECT_EQ(static_cast<uint32_t>(System::Program), 7u);
    EXPECT_EQ(static_cast<uint32_t>(System::Reader), 9u);
    EXPECT_EQ(static_cast<uint32_t>(System::Resolver), 10u);
    EXPECT_EQ(static_cast<uint32_t>(System::Transform), 14u);
    EXPECT_EQ(static_cast<uint32_t>(System::Writer), 17u);
    EXPECT_EQ(static_cast<uint32_t>(System::Unknown), 18u);
    EXPECT_EQ(static_cast<uint32_t>(Severity::Note), 0u);
    // List::Add compares severities with >=, so their numeric order carries meaning beyond the
    // interface.
    EXPECT_EQ(static_cast<uint32_t>(Severity::Fatal), 4u);
}

TEST(DiagnosticTest, CopiesShareTheOwnedFile) {
    auto file = std::make_shared<Source::File>("generated", "let x = 1;");
    Diagnostic diagnostic;
    diagnostic.owned_file = file;
    diagnostic.source.file = file.get();
    // A File pointer alone would not keep the file alive; the shared owned_file does that while
    // `source` merely points into it.
    diagnostic.source.range = {{1, 5}, {1, 6}};
    {
        List list;
        list.Add(diagnostic);
        List copy = list;
        // The four owners are `file`, `diagnostic`, the entry in `list` and the entry in `copy`.
        // Both lists die at the end of the block, which leaves two.
        EXPECT_EQ(file.use_count(), 4);
    }
    EXPECT_EQ(file.use_count(), 2);

    // The diagnostic alone keeps the file alive once its maker lets go of it.
    List list;
    list.Add(diagnostic);
    // This drops the diagnostic's share and the reset drops the maker's, so the list's entry is
    // the last owner. Reading the file's first line afterwards relies on that share.
    diagnostic = Diagnostic{};
    file.reset();
    const Diagnostic& kept = *list.begin();
    ASSERT_NE(kept.source.file, nullptr);
    EXPECT_EQ(kept.source.file->content.lines[0], "let x = 1;");
}

TEST(ListTest, EmptyList) {
    List list;
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.ErrorCount(), 0u);
    EXPECT_FALSE(list.ContainsErrors());
    // An empty list has no block yet, so this also covers iterating before anything was allocated.
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_EQ(list.Str(), "");
}

TEST(ListTest, CountsErrorsBySeverity) {
    struct Case {
        Severity severity;
        bool is_error;
    };
    // The line runs between Warning and Error, and the two severities above Error must count as
    // well. A new list per case keeps the counts at 0 or 1.
    const Case cases[] = {
        {Severity::Note, false}, {Severity::Warning, false},
        {Severity::Error, true}, {Severity::InternalCompilerError, true},
        {Severity::Fatal, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.severity));
        List list;
        list.Add(Make(c.severity, "m"));
        EXPECT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.ErrorCount(), c.is_error ? 1u : 0u);
        EXPECT_EQ(list.ContainsErrors(), c.is_error);
    }
}

TEST(ListTest, DefaultDiagnosticCountsAsAnError) {
    List list;
    // Severity starts out as Error, so a diagnostic whose severity was never set makes the list
    // report failure instead of passing unnoticed.
    list.Add(Diagnostic{});
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.ErrorCount(), 1u);
}

TEST(ListTest, AddHelpersFillTheDiagnostic) {
    const Source::File file("f.wgsl", "abc");
    // The source points at the local file, and the checks below compare that address: the helpers
    // pass the pointer on and do not duplicate the file.
    const Source source{{{1, 2}, {1, 3}}, &file};
    List list;
    list.AddNote(System::Reader, "a note", source);
    list.AddWarning(System::Transform, "a warning", source);
    list.AddError(System::Writer, "an error", source);
    list.AddError(System::IR, "no source");
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.ErrorCount(), 2u);

    struct Expected {
        Severity severity;
        System system;
        const char* message;
        bool has_source;
    };
    const Expected expected[] = {
        {Severity::Note, System::Reader, "a note", true},
        {Severity::Warning, System::Transform, "a warning", true},
        {Severity::Error, System::Writer, "an error", true},
        {Severity::Error, System::IR, "no source", false},
    };
    // Walks the table alongside the list, so the rows must stand in the order of the calls above.
    size_t i = 0;
    for (const Diagnostic& diagnostic : list) {
        SCOPED_TRACE(expected[i].message);
        EXPECT_EQ(diagnostic.severity, expected[i].severity);
        EXPECT_EQ(diagnostic.system, expected[i].system);
        EXPECT_EQ(diagnostic.message, expected[i].message);
        EXPECT_EQ(diagnostic.owned_file, nullptr);
        if (expected[i].has_source) {
            EXPECT_EQ(diagnostic.source.range, source.range);
            EXPECT_EQ(diagnostic.source.file, &file);
        } else {
            EXPECT_EQ(diagnostic.source.range, Source::Range{});
            EXPECT_EQ(diagnostic.source.file, nullptr);
        }
        ++i;
    }
}

TEST(ListTest, KeepsOrderOfAddition) {
    List list;
    for (int i = 0; i < 20; ++i) {
        // Errors fall on 0, 3, 6, 9, 12, 15 and 18, which makes the 7 expected below. Twenty
        // entries also force the storage to grow several times, which must not disturb the order.
        list.Add(Make(i % 3 == 0 ? Severity::Error : Severity::Note, std::to_string(i)));
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(MessagesOf(list), expected);
    EXPECT_EQ(list.ErrorCount(), 7u);
}

TEST(ListTest, AddList) {
    List other;
    other.Add(Make(Severity::Note, "n"));
    other.Add(Make(Severity::Error, "e"));
    other.Add(Make(Severity::Warning, "w"));
    List list;
    list.Add(Make(Severity::Error, "first"));
    list.Add(other);
    EXPECT_EQ(list.Count(), 4u);
    // One error was there before and one comes from `other`, so the count is added to rather than
    // replaced.
    EXPECT_EQ(list.ErrorCount(), 2u);
    EXPECT_EQ(MessagesOf(list), (std::vector<std::string>{"first", "n", "e", "w"}));
    EXPECT_EQ(other.Count(), 3u);
}

TEST(ListTest, AddListToItself) {
    List list;
    list.Add(Make(Severity::Error, "a"));
    list.Add(Make(Severity::Note, "b"));
    list.Add(Make(Severity::Note, "c"));
    // Three entries sit in room for four, so appending three more makes the block move partway
    // through. A walk over the list's own entries would then read storage already released.
    list.Add(list);
    EXPECT_EQ(MessagesOf(list), (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
    EXPECT_EQ(list.ErrorCount(), 2u);
}

TEST(ListTest, CopyConstructionAndAssignment) {
    List source;
    source.Add(Make(Severity::Error, "a"));
    source.Add(Make(Severity::Warning, "b"));

    List copy(source);
    EXPECT_EQ(MessagesOf(copy), MessagesOf(source));
    EXPECT_EQ(copy.ErrorCount(), 1u);

    List target;
    for (int i = 0; i < 5; ++i) {
        // Five fatal entries give the target a count of 5, so the check for 1 after the assignment
        // shows that the count is replaced and not summed.
        target.Add(Make(Severity::Fatal, "old"));
    }
    target = source;
    EXPECT_EQ(MessagesOf(target), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(target.ErrorCount(), 1u);

    // Assigning through a reference reaches the self-assignment branch, where entries and count
    // must both stay.
    const List& same = target;
    target = same;
    EXPECT_EQ(MessagesOf(target), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(target.ErrorCount(), 1u);

    // The copies are independent of each other.
    source.Add(Make(Severity::Error, "c"));
    EXPECT_EQ(copy.Count(), 2u);
    EXPECT_EQ(target.Count(), 2u);
}

TEST(ListTest, MoveLeavesTheSourceEmptyAndUsable) {
    List source;
    source.Add(Make(Severity::Error, "a"));
    source.Add(Make(Severity::Note, "b"));
    source.Add(Make(Severity::Error, "c"));

    List moved(std::move(source));
    EXPECT_EQ(MessagesOf(moved), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(moved.ErrorCount(), 2u);
    EXPECT_EQ(source.Count(), 0u);
    EXPECT_EQ(source.ErrorCount(), 0u);

    // A note adds nothing to the count, so a leftover 2 from before the move would show up in the
    // next check.
    source.Add(Make(Severity::Note, "again"));
    EXPECT_EQ(MessagesOf(source), (std::vector<std::string>{"again"}));
    EXPECT_EQ(source.ErrorCount(), 0u);

    List target;
    // This error must vanish with the old entries: the count after the move is 2, not 3.
    target.Add(Make(Severity::Error, "replaced"));
    target = std::move(moved);
    EXPECT_EQ(MessagesOf(target), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(target.ErrorCount(), 2u);
    EXPECT_EQ(moved.Count(), 0u);
    EXPECT_EQ(moved.ErrorCount(), 0u);

    List& alias = target;
    // Moving a list onto itself must keep its contents, not empty it the way an ordinary move
    // empties its source.
    target = std::move(alias);
    EXPECT_EQ(MessagesOf(target), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(target.ErrorCount(), 2u);
}

}  // namespace
}  // namespace kest::diag
