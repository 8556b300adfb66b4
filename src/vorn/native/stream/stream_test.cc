// Tests of the byte streams and the encoding of each kind of value.

#include "vorn/native/stream/stream.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "vorn/native/cache_key.h"
#include "vorn/native/stream/blob_source.h"
#include "vorn/native/stream/byte_vector_sink.h"

namespace vorn::native::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the byte encodings by streaming values into a fresh sink and comparing the result with
// bytes written out by hand, then checks reading by decoding blobs of known content. The first
// group of tests goes through `Streamed`, with `U64` and `Concat` building the expected bytes, so
// a change of encoding shows up as a byte difference. The `BlobSource` tests go the other way
// through `StreamOut`, covering a round trip, a read past the end and a failure halfway through a
// list of values.
template <typename... Ts>
Bytes Streamed(const Ts&... values) {
    ByteVectorSink sink;
    StreamIn(&sink, values...);
    return Bytes(sink.begin(), sink.end());
}

// Copies the number's own memory, so it matches how a count or a 64-bit word is streamed: `U64(2)`
// is 2 followed by seven zero bytes on a little-endian platform.
Bytes U64(uint64_t value) {
    Bytes bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(Stream, ScalarsAreTheirOwnBytes) {
    EXPECT_EQ(Streamed(uint32_t{0x01020304}), (Bytes{4, 3, 2, 1}));
    // In 16 bits, -2 is 0xFFFE, and its low byte comes first.
    EXPECT_EQ(Streamed(int16_t{-2}), (Bytes{0xFE, 0xFF}));
    EXPECT_EQ(Streamed(WGPUBackendType_Null), (Bytes{1, 0, 0, 0}));
    // 1.0f has the bit pattern 0x3F800000, stored lowest byte first.
    EXPECT_EQ(Streamed(1.0f), (Bytes{0, 0, 0x80, 0x3F}));
    // Nine bytes in total: the 64-bit value follows the single byte directly, with no alignment
    // padding.
    EXPECT_EQ(Streamed(uint8_t{7}, uint64_t{1}), Concat({{7}, U64(1)}));
}

TEST(Stream, BooleansAreOneByte) {
    bool flag = true;
    EXPECT_EQ(Streamed(flag), (Bytes{1}));
    flag = false;
    EXPECT_EQ(Streamed(flag), (Bytes{0}));
    // Whatever non-zero value an API boolean held, it streams as 1.
    WGPUBool api_true = 0x40;
    EXPECT_EQ(Streamed(static_cast<bool>(api_true)), (Bytes{1}));
}

TEST(Stream, TextsAreALengthAndTheirBytes) {
    // An empty text is still eight bytes, its zero count, so it cannot vanish between its
    // neighbours in a key.
    EXPECT_EQ(Streamed(std::string()), U64(0));
    EXPECT_EQ(Streamed(std::string("ab")), Concat({U64(2), {'a', 'b'}}));
    // The variable makes the deduced type `const char*`, which streams a count. Passing the
    // literal itself would deduce `char[4]` and pick the array encoding.
    const char* pointer = "xyz";
    EXPECT_EQ(Streamed(pointer), Concat({U64(3), {'x', 'y', 'z'}}));
    // The count is in code units, not bytes: one unit, then two bytes.
    EXPECT_EQ(Streamed(std::u16string(u"h")), Concat({U64(1), {'h', 0}}));
    // A string literal is a fixed array: its characters and its terminating zero, no count.
    EXPECT_EQ(Streamed("Tag"), (Bytes{'T', 'a', 'g', 0}));
}

TEST(Stream, ContainersCarryCountsAndPresence) {
    EXPECT_EQ(Streamed(std::vector<uint16_t>{1, 2}), Concat({U64(2), {1, 0, 2, 0}}));
    EXPECT_EQ(Streamed(std::optional<uint8_t>()), (Bytes{0}));
    EXPECT_EQ(Streamed(std::optional<uint8_t>(9)), (Bytes{1, 9}));
    uint8_t value = 5;
    const uint8_t* present = &value;
    const uint8_t* absent = nullptr;
    // The pointee is streamed, never the address, so equal values behind different pointers give
    // equal bytes. A null pointer is the lone presence byte 0.
    EXPECT_EQ(Streamed(present, absent), (Bytes{1, 5, 0}));
    // No count here, unlike the vector above, because the length is part of the type.
    EXPECT_EQ(Streamed(std::array<uint8_t, 3>{1, 2, 3}), (Bytes{1, 2, 3}));
}

TEST(Stream, BitSetsAreWordsLowBitsFirst) {
    // 82 bits need two words. Bit 77 lands in the second, at position 77 - 64 = 13.
    std::bitset<82> bits;
    bits.set(0);
    bits.set(77);
    EXPECT_EQ(Streamed(bits), Concat({U64(1), U64(uint64_t{1} << 13)}));
    // Ten bits still take a full 64-bit word; bit 9 alone is 512.
    std::bitset<10> small;
    small.set(9);
    EXPECT_EQ(Streamed(small), U64(512));
}

TEST(Stream, HashMapsStreamInKeyOrderWhateverTheirInsertionOrder) {
    std::unordered_map<uint32_t, uint8_t> first;
    std::unordered_map<uint32_t, uint8_t> second;
    // The same 64 entries go in with ascending keys in one map and descending keys in the other.
    // The largest value, 63 * 3 = 189, still fits a byte.
    for (uint32_t key = 0; key < 64; ++key) {
        first.emplace(key, static_cast<uint8_t>(key * 3));
        second.emplace(63 - key, static_cast<uint8_t>((63 - key) * 3));
    }
    EXPECT_EQ(Streamed(first), Streamed(second));
    std::map<uint32_t, uint8_t> ordered(first.begin(), first.end());
    EXPECT_EQ(Streamed(first), Streamed(ordered));
    // Spells the bytes out, since the comparisons above would also hold if both sides shared a
    // wrong layout.
    EXPECT_EQ(Streamed(std::unordered_map<uint8_t, uint8_t>{{2, 20}, {1, 10}}),
              Concat({U64(2), {1, 10, 2, 20}}));
}

TEST(Stream, KeysAndBlobsNest) {
    // The key serves first as the sink that is written to, then as a value that is itself
    // streamed.
    CacheKey inner;
    StreamIn(&inner, uint8_t{1}, uint8_t{2});
    EXPECT_EQ(Streamed(inner), (Bytes{1, 2})) << "a key streams its bytes without a count";
    Blob blob = CreateBlob(Bytes{7, 8, 9});
    EXPECT_EQ(Streamed(blob), Concat({U64(3), {7, 8, 9}}));
}

TEST(Stream, ProgramsAreTheirWgslText) {
    kest::Source::File file("shader.wgsl",
                            "@fragment fn main() -> @location(0) vec4f { return vec4f(1.0); }");
    kest::Program program = kest::wgsl::reader::Parse(&file);
    ASSERT_TRUE(program.IsValid());
    // The expected text is laid out differently from the source above: what is streamed is the
    // program printed back, not the characters it was parsed from.
    std::string text = "@fragment\nfn main() -> @location(0) vec4f {\n  return vec4f(1.0);\n}\n";
    Bytes expected = U64(text.size());
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(Streamed(program), expected);
}

TEST(BlobSource, ReadsUpToTheEndThenFails) {
    BlobSource source(CreateBlob(Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    uint64_t all = 0;
    ASSERT_TRUE(StreamOut(&source, &all).IsSuccess());
    // The byte at the lowest position, 1, becomes the lowest byte of the number.
    EXPECT_EQ(all, 0x0807060504030201ull);
    uint8_t more = 0;
    MaybeError result = StreamOut(&source, &more);
    ASSERT_TRUE(result.IsError());
    auto error = result.TakeError();
    EXPECT_EQ(error->GetType(), InternalErrorType::Validation);
    EXPECT_EQ(error->GetMessage(), "Out of bounds.");
    // The place of the failure, then each read that passed it on.
    ASSERT_GE(error->GetBacktrace().size(), 2u);
    EXPECT_STREQ(error->GetBacktrace()[1].function, "ReadRaw");
}

TEST(BlobSource, ValuesReadBackAsTheyWereWritten) {
    ByteVectorSink sink;
    std::string text = "hello";
    std::vector<uint32_t> numbers = {3, 1, 4};
    std::optional<uint16_t> maybe = 12;
    Blob inner = CreateBlob(Bytes{42});
    // The stream holds no type tags, so the reads below must name the same types in the same
    // order.
    StreamIn(&sink, text, numbers, maybe, true, inner);
    BlobSource source(CreateBlob(Bytes(sink.begin(), sink.end())));
    std::string text_out;
    std::vector<uint32_t> numbers_out;
    std::optional<uint16_t> maybe_out;
    bool flag = false;
    Blob inner_out;
    ASSERT_TRUE(
        StreamOut(&source, &text_out, &numbers_out, &maybe_out, &flag, &inner_out).IsSuccess());
    EXPECT_EQ(text_out, text);
    EXPECT_EQ(numbers_out, numbers);
    EXPECT_EQ(maybe_out, maybe);
    EXPECT_TRUE(flag);
    ASSERT_EQ(inner_out.Size(), 1u);
    EXPECT_EQ(inner_out.Data()[0], 42);
}

TEST(BlobSource, AFailedReadLeavesTheRestUntouched) {
    // Two bytes satisfy the one-byte read but leave only one for the four-byte read, which
    // therefore fails.
    BlobSource source(CreateBlob(Bytes{5, 0}));
    uint8_t first = 0;
    uint32_t second = 77;
    EXPECT_TRUE(StreamOut(&source, &first, &second).IsError());
    // A value read before the failure keeps what it got; nothing is rolled back.
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 77u);
}

}  // namespace
}  // namespace vorn::native::stream
