// The hash of an operand list.

#include "kest/lang/spirv/writer/operand.h"

#include <utility>

#include "kest/utils/math/hash.h"

namespace kest::spirv::writer {

namespace {

// Each operand hashes by the bytes of its value (a float by its 4 bytes, both zeros alike) or by
// the characters of its text, and the hashes fold in order after the operand count.
uint64_t HashOperands(const OperandList& operands) {
    uint64_t hash = HashIntegerBytes(static_cast<uint64_t>(operands.size()));
    for (const Operand& operand : operands) {
        uint64_t element = 0;
        if (const auto* number = std::get_if<uint32_t>(&operand)) {
            element = StdHash<uint32_t>{}(*number);
        } else if (const auto* real = std::get_if<float>(&operand)) {
            element = StdHash<float>{}(*real);
        } else {
            element = HashString(std::get<std::string>(operand));
        }
        hash ^= element + ((hash >> 2) ^ 0x9e3779b97f4a7c16ull);
    }
    return hash;
}

}  // namespace

HashedOperandList::HashedOperandList(OperandList operands)
    : operands_(std::move(operands)), hash_(HashOperands(operands_)) {}

}  // namespace kest::spirv::writer
