// Tests of vorn::Result in each storage form, error ownership and backtrace records.

#include "vorn/common/result.h"

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

// Stands in for the device's error record: counts live records and keeps the backtrace.
struct TestError {
    struct Location {
        std::string file;
        std::string function;
        int line;
    };

    static inline int live = 0;

    // Records travel by unique_ptr and are not copied: the implicit copy constructor would leave
    // `live` unchanged while the copy's destructor still lowered it.
    explicit TestError(std::string message) : message(std::move(message)) { live++; }
    ~TestError() { live--; }

    // The location is the caller's, passed in as arguments, so the first backtrace record names
    // the function that raised the error. VORN_TRY and VORN_TRY_ASSIGN append theirs after it.
    static std::unique_ptr<TestError> Create(std::string message,
                                             const char* file,
                                             const char* function,
                                             int line) {
        auto error = std::make_unique<TestError>(std::move(message));
        error->AppendBacktrace(file, function, line);
        return error;
    }

    // Result does not need this member itself; the two VORN_TRY macros call it by this name with
    // these three arguments.
    void AppendBacktrace(const char* file, const char* function, int line) {
        backtrace.push_back({file, function, line});
    }

    std::string message;
    std::vector<Location> backtrace;
};

class Object : public RefCounted {
  public:
    // `deleted` must outlive the object, because the destructor writes through it. The tests
    // therefore declare the counter before any Ref or Result that may hold the object.
    explicit Object(int* deleted) : deleted_(deleted) {}

  protected:
    // Protected, so a test can neither delete an Object directly nor put it on the stack; it ends
    // through its reference count.
    ~Object() override { (*deleted_)++; }

  private:
    int* deleted_;
};

// Exists for the conversion from a derived to a base reference. It adds no state, so its
// destruction is counted by Object.
class DerivedObject : public Object {
  public:
    using Object::Object;
};

class ResultTest : public testing::Test {
  protected:
    // Runs after the locals of the test body are gone, so an error that a test leaves inside a
    // result must have been deleted by that result.
    void TearDown() override { EXPECT_EQ(TestError::live, 0); }
};

std::unique_ptr<TestError> MakeError() {
    return std::make_unique<TestError>("failed");
}

TEST_F(ResultTest, VoidForm) {
    Result<void, TestError> success;
    EXPECT_TRUE(success.IsSuccess());
    EXPECT_FALSE(success.IsError());

    // This form has no tag: the error pointer is the whole state, so a null error cannot be told
    // from success.
    Result<void, TestError> from_null(std::unique_ptr<TestError>(nullptr));
    EXPECT_TRUE(from_null.IsSuccess());

    Result<void, TestError> failure(MakeError());
    EXPECT_TRUE(failure.IsError());
    std::unique_ptr<TestError> error = failure.TakeError();
    EXPECT_EQ(error->message, "failed");
}

TEST_F(ResultTest, UnconsumedErrorIsDeletedOnce) {
    // Each form keeps its record alive while it holds it and deletes it once at its end (a
    // second deletion would take the count below zero).
    {
        Result<void, TestError> failure(MakeError());
        EXPECT_EQ(TestError::live, 1);
    }
    EXPECT_EQ(TestError::live, 0);
    {
        Result<Object*, TestError> failure(MakeError());
        EXPECT_EQ(TestError::live, 1);
    }
    EXPECT_EQ(TestError::live, 0);
    {
        Result<Ref<Object>, TestError> failure(MakeError());
        EXPECT_EQ(TestError::live, 1);
    }
    EXPECT_EQ(TestError::live, 0);
    {
        Result<std::string, TestError> failure(MakeError());
        EXPECT_EQ(TestError::live, 1);
    }
    EXPECT_EQ(TestError::live, 0);
}

TEST_F(ResultTest, RawPointerForm) {
    // Holds only for the word form; the tagged form would add a tag and an error pointer beside
    // the value.
    static_assert(sizeof(Result<Object*, TestError>) == sizeof(void*));
    int deleted = 0;
    Ref<Object> object = AcquireRef(new Object(&deleted));

    Result<Object*, TestError> success(object.Get());
    EXPECT_TRUE(success.IsSuccess());
    EXPECT_EQ(success.TakeValue(), object.Get());
    // The raw pointer form owns nothing, so carrying the pointer and taking it out leave the count
    // at the one reference `object` holds.
    EXPECT_EQ(object->GetRefCount(), 1u);

    // A null value is stored as the word 0, whose tag bits read kSuccess. The emptied state is the
    // separate word 2, so null stays a real value.
    Result<Object*, TestError> null_success(nullptr);
    EXPECT_TRUE(null_success.IsSuccess());
    EXPECT_FALSE(null_success.IsError());
    EXPECT_EQ(null_success.TakeValue(), nullptr);

    // Adding const makes this a different Result type, so the converting constructor takes the
    // value out of the temporary and tags it again.
    Result<const Object*, TestError> converted{Result<Object*, TestError>(object.Get())};
    EXPECT_EQ(converted.TakeValue(), object.Get());

    Result<Object*, TestError> failure(MakeError());
    EXPECT_TRUE(failure.IsError());
    EXPECT_FALSE(failure.IsSuccess());
    // For a record at address 0x1000 the word is 0x1001. TakeError flips the tag bit to get 0x1000
    // back and leaves 2, the empty word, behind.
    EXPECT_EQ(failure.TakeError()->message, "failed");
    // Taken: neither a success nor an error any more.
    EXPECT_FALSE(failure.IsError());
    EXPECT_FALSE(failure.IsSuccess());
}

TEST_F(ResultTest, RefFormMovesItsReference) {
    static_assert(sizeof(Result<Ref<Object>, TestError>) == sizeof(void*));
    int deleted = 0;
    Object* raw = new Object(&deleted);
    {
        // The new object starts with one reference. AcquireRef adopts it and the result detaches
        // it into its word, so `raw` stays valid for as long as the result or `taken` holds that
        // reference.
        Result<Ref<Object>, TestError> result(AcquireRef(raw));
        EXPECT_EQ(raw->GetRefCount(), 1u);
        Ref<Object> taken = result.TakeValue();
        EXPECT_EQ(raw->GetRefCount(), 1u);
        EXPECT_EQ(taken.Get(), raw);
        // The word is now empty, so the result's destructor releases nothing and the one deletion
        // below comes from `taken`.
        EXPECT_FALSE(result.IsSuccess());
    }
    EXPECT_EQ(deleted, 1);
}

TEST_F(ResultTest, RefFormReleasesAnUntakenValue) {
    int deleted = 0;
    { Result<Ref<Object>, TestError> result(AcquireRef(new Object(&deleted))); }
    EXPECT_EQ(deleted, 1);
}

TEST_F(ResultTest, RefFormConvertsToBase) {
    int deleted = 0;
    Result<Ref<DerivedObject>, TestError> derived(AcquireRef(new DerivedObject(&deleted)));
    // Conversion takes the Ref out of `derived` and detaches it into the new word, so the single
    // reference moves across and the count is still one.
    Result<Ref<Object>, TestError> base(std::move(derived));
    Ref<Object> object = base.TakeValue();
    EXPECT_EQ(object->GetRefCount(), 1u);
    object = nullptr;
    EXPECT_EQ(deleted, 1);

    // The error branch of the same conversion. The record is never taken, so the result deletes it
    // at the end of the test.
    Result<Ref<Object>, TestError> error{Result<Ref<DerivedObject>, TestError>(MakeError())};
    EXPECT_TRUE(error.IsError());
}

TEST_F(ResultTest, TaggedForm) {
    Result<std::string, TestError> success(std::string("value"));
    EXPECT_TRUE(success.IsSuccess());
    EXPECT_EQ(success.TakeValue(), "value");
    EXPECT_FALSE(success.IsSuccess());
    EXPECT_FALSE(success.IsError());

    int calls = 0;
    // A lambda is not itself a std::function, so this goes through the tagged form's converting
    // constructor template.
    Result<std::function<void()>, TestError> callable([&] { calls++; });
    callable.TakeValue()();
    EXPECT_EQ(calls, 1);

    // A pointer to a non-class type cannot spare its low bits and takes the tagged form.
    const char* text = "text";
    Result<const char*, TestError> pointer(text);
    EXPECT_EQ(pointer.TakeValue(), text);

    Result<std::string, TestError> failure(MakeError());
    EXPECT_TRUE(failure.IsError());
    EXPECT_EQ(failure.TakeError()->message, "failed");
}

TEST_F(ResultTest, TaggedFormMoves) {
    // Moving marks the source as taken, which is neither success nor error, and replaces its
    // string with a default-constructed one.
    Result<std::string, TestError> a(std::string("moved"));
    Result<std::string, TestError> b(std::move(a));
    EXPECT_FALSE(a.IsSuccess());
    EXPECT_EQ(b.TakeValue(), "moved");

    Result<std::string, TestError> c(MakeError());
    Result<std::string, TestError> d(std::string("replaced"));
    // Assignment replaces the tag, the error and the value together, so the old string does not
    // linger beside the new error.
    d = std::move(c);
    EXPECT_TRUE(d.IsError());
}

// Three layers, each passing the error on with one backtrace record of its own.
Result<Ref<Object>, TestError> Innermost(int* deleted, bool fail) {
    // The plain unique_ptr and Ref returned here convert implicitly to the result type, as the
    // constructors are not explicit.
    if (fail) {
        return TestError::Create("inner failure", __FILE__, __func__, __LINE__);
    }
    return AcquireRef(new Object(deleted));
}

Result<Ref<Object>, TestError> Middle(int* deleted, bool fail) {
    // On failure this returns from Middle with the error converted to Middle's own result type;
    // otherwise it declares `object` in this scope.
    VORN_TRY_ASSIGN(Ref<Object> object, Innermost(deleted, fail));
    return object;
}

Result<void, TestError> Outermost(int* deleted, bool fail) {
    // The value is not wanted here: on success the macro's local result still holds the reference
    // and releases it when the macro's block ends.
    VORN_TRY(Middle(deleted, fail));
    return {};
}

TEST_F(ResultTest, ErrorGainsOneBacktraceRecordPerLayer) {
    int deleted = 0;
    Result<void, TestError> result = Outermost(&deleted, true);
    ASSERT_TRUE(result.IsError());
    std::unique_ptr<TestError> error = result.TakeError();
    EXPECT_EQ(error->message, "inner failure");
    // Fatal on mismatch, since the loop below indexes three records. One comes from Create in
    // Innermost, and one each from the macros in Middle and Outermost.
    ASSERT_EQ(error->backtrace.size(), 3u);
    const char* functions[] = {"Innermost", "Middle", "Outermost"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // __FILE__ is relative to the source root.
        EXPECT_EQ(error->backtrace[i].file, "src/vorn/common/result_test.cc");
        EXPECT_EQ(error->backtrace[i].function, functions[i]);
        EXPECT_GT(error->backtrace[i].line, 0);
    }
    // Relies on the three functions being defined in this file in the order innermost to
    // outermost; moving one breaks these checks.
    EXPECT_LT(error->backtrace[0].line, error->backtrace[1].line);
    EXPECT_LT(error->backtrace[1].line, error->backtrace[2].line);
}

TEST_F(ResultTest, PassingOnASuccessKeepsTheValue) {
    int deleted = 0;
    EXPECT_TRUE(Outermost(&deleted, false).IsSuccess());
    // Outermost drops the value it does not use.
    EXPECT_EQ(deleted, 1);

    // `deleted` is already 1 here and the new object adds to it only when `object` goes out of
    // scope, so the check that follows looks at the reference count instead.
    Result<Ref<Object>, TestError> result = Middle(&deleted, false);
    Ref<Object> object = result.TakeValue();
    EXPECT_EQ(object->GetRefCount(), 1u);
}

}  // namespace
}  // namespace vorn
