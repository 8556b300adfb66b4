// Tests of the hashes of scalars, zeros, pointers, hashable types, combinations and vectors.

#include "kest/utils/math/hash.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "gtest/gtest.h"
#include "kest/utils/containers/vector.h"

// Expected values were computed with an independent FNV-1a implementation (Python), following the
// published FNV-1a constants and the combining rule.

namespace kest {
namespace {

// An invented address that the tests hash but never dereference. It is a constant, so the expected
// hashes built on it can be constants too.
const int* const kPointer = reinterpret_cast<const int*>(0x1000);

enum class Small : uint8_t { kA = 1 };
// The fixed underlying type makes Wide{1} valid below although no enumerator has that value. It
// hashes as the four bytes of a uint32_t.
enum class Wide : uint32_t { kC = 3 };

// Width is part of the hash: the high zero bytes of a wider 1 are folded in too, so the four
// unsigned widths give four different results. One-byte types holding 1 (bool, char, Small) share
// the uint8_t result.
TEST(HashTest, ByteHashOfScalarsCoversExactlyTheirBytes) {
    struct Case {
        const char* name;
        uint64_t hash;
        uint64_t expected;
    };
    const Case cases[] = {
        {"uint8_t 1", StdHash<uint8_t>{}(1), 0xaf63bc4c8601b62c},
        {"uint16_t 1", StdHash<uint16_t>{}(1), 0x082f2207b4e88cc4},
        {"uint32_t 1", StdHash<uint32_t>{}(1), 0xad2aca7747985764},
        {"uint64_t 1", StdHash<uint64_t>{}(1), 0x89cd31291d2aefa4},
        {"int32_t -1", StdHash<int32_t>{}(-1), 0x994f76653e2a3951},
        {"bool true", StdHash<bool>{}(true), 0xaf63bc4c8601b62c},
        {"char 1", StdHash<char>{}(1), 0xaf63bc4c8601b62c},
        {"8-bit enum", StdHash<Small>{}(Small::kA), 0xaf63bc4c8601b62c},
        {"32-bit enum", StdHash<Wide>{}(Wide{1}), 0xad2aca7747985764},
        {"float 1.5", StdHash<float>{}(1.5f), 0x4a98c77f9ba36558},
        {"double 1.5", StdHash<double>{}(1.5), 0xaa95e93229a27c80},
        {"null pointer", StdHash<const int*>{}(nullptr), 0xa8c7f832281a39c5},
        {"pointer", StdHash<const int*>{}(kPointer), 0x53a03f8d0add0c15},
        {"empty string", StdHash<std::string>{}(""), kFnvOffsetBasis},
        {"string", StdHash<std::string>{}("abc"), 0xe71fa2190541574b},
        {"string view", StdHash<std::string_view>{}("abc"), 0xe71fa2190541574b},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since every row fails at the same line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hash, c.expected);
    }
    EXPECT_EQ(HashBytes("abc", 3), 0xe71fa2190541574bull);
    // Evaluated by the compiler, so this also keeps HashString usable in constant expressions. An
    // empty text never enters the loop and returns the offset basis.
    static_assert(HashString("") == 0xcbf29ce484222325ull);
    static_assert(HashString("abc") == 0xe71fa2190541574bull);
}

TEST(HashTest, ZerosOfBothSignsHashAlike) {
    EXPECT_EQ(StdHash<float>{}(-0.0f), StdHash<float>{}(0.0f));
    EXPECT_EQ(StdHash<double>{}(-0.0), StdHash<double>{}(0.0));
    // Either zero is replaced by all-zero bits of the same width before hashing, hence the match
    // with the integer 0.
    EXPECT_EQ(StdHash<double>{}(0.0), StdHash<uint64_t>{}(0));
    EXPECT_EQ(StdHash<float>{}(0.0f), StdHash<uint32_t>{}(0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN differs from itself under ==, but its bits are what is hashed, so one bit pattern gives
    // one hash.
    EXPECT_EQ(StdHash<double>{}(nan), StdHash<double>{}(nan));
}

TEST(HashTest, HasherMixesPointersOnly) {
    // Null hashes as eight zero bytes to 0xa8c7f832281a39c5; xoring that with itself shifted right
    // by 4 gives this value.
    EXPECT_EQ(Hasher<const int*>{}(nullptr), 0xa24b87b10a9b9a59ull);
    EXPECT_EQ(Hasher<const int*>{}(kPointer), 0x569a3c75da70dcd4ull);
    EXPECT_EQ(Hasher<uint64_t>{}(1), 0x89cd31291d2aefa4ull);
    EXPECT_EQ(Hasher<std::string>{}("abc"), 0xe71fa2190541574bull);
}

// StdHash checks for HashCode() before any other case, so the stored number comes back unchanged,
// with no byte hashing.
struct WithOwnHash {
    uint64_t stored;
    uint64_t HashCode() const { return stored; }
};

TEST(HashTest, TypesWithTheirOwnHash) {
    EXPECT_EQ(Hasher<WithOwnHash>{}(WithOwnHash{1234}), 1234u);
    EXPECT_EQ(StdHash<WithOwnHash>{}(WithOwnHash{1234}), 1234u);
    EXPECT_EQ(Hash(WithOwnHash{77}), 77u);
}

TEST(HashTest, CombineAndVariadicHash) {
    EXPECT_EQ(HashCombine(42), 42u);
    // One step by hand: 5 >> 2 is 1, so the hash of 9 is added to 0x9e3779b97f4a7c16 ^ 1, and the
    // sum is xored into 5.
    EXPECT_EQ(HashCombine(5, int32_t{9}), 0x4b37a4737890b806ull);
    EXPECT_EQ(Hash(kPointer, uint64_t{7}, Wide::kC), 0x9fdedd0e50f6d05eull);
    EXPECT_EQ(Hash(std::string("a"), std::string("b")), 0x712edd8381569c77ull);
    EXPECT_NE(Hash(std::string("a"), std::string("b")), Hash(std::string("b"), std::string("a")));
    // An already computed hash is folded as a 64-bit integer.
    EXPECT_EQ(Hash(uint64_t{0xabc}, int32_t{1}), 0xfd70da08054b758full);
    // One value: its Hasher hash alone, without the seed.
    EXPECT_EQ(Hash(uint16_t{1}), 0x082f2207b4e88cc4ull);
    EXPECT_EQ(Hash(kPointer), 0x569a3c75da70dcd4ull);
    // Pairs hash as the variadic hash of their members.
    using StringPair = std::pair<std::string, std::string>;
    EXPECT_EQ(StdHash<StringPair>{}({"a", "b"}), 0x712edd8381569c77ull);
    static_assert(Hash(uint32_t{1}, uint32_t{2}) != Hash(uint32_t{2}, uint32_t{1}));
}

TEST(HashTest, VectorsHashTheirCountThenTheirElements) {
    using Ints = Vector<int32_t, 4>;
    // With no elements, what remains is the hash of the count, a 64-bit 0: the same eight zero
    // bytes as StdHash of a null pointer.
    EXPECT_EQ(Hasher<Ints>{}(Ints{}), 0xa8c7f832281a39c5ull);
    // The fold starts from the hash of the count 2, not from kHashSeed, so this differs in
    // construction from Hash(1, 2).
    EXPECT_EQ(Hash(Vector<int32_t, 4>{1, 2}), 0x8dbc0bc462349bbcull);
    // The inline length does not matter, nor does a reference in between.
    Vector<int32_t, 0> heap{1, 2};
    EXPECT_EQ(Hash(heap), 0x8dbc0bc462349bbcull);
    EXPECT_EQ(Hash(VectorRef<int32_t>(heap)), 0x8dbc0bc462349bbcull);
    // Record elements fold their members one after another.
    using Record = std::pair<const int*, uint8_t>;
    Vector<Record, 2> records;
    records.Push({kPointer, 2});
    // The count 1 is hashed, then the pointer (with its extra mixing step) and the byte 2 are
    // folded in directly. Hashing the pair first and folding that single result would give another
    // value.
    EXPECT_EQ(Hash(records), 0xf3442bf60dc52167ull);
}

}  // namespace
}  // namespace kest
