// InputSignatureOf and ResourceSlotsOf: what a stand-in shader reads from its input layout and
// from the slots of its stage.

#include "vorn/platform/d3d_standin/shader_signature.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"

namespace vorn::platform::d3d_standin {
namespace {

// The stand-in's bytecode header (see hlsl_check.cc): magic, kind, stage, SPIR-V word count.
constexpr size_t kHeaderBytes = 16;

// The opcode, decoration and storage class numbers below are those of the SPIR-V specification.
// Both parsers compare the opcodes with the low half of an instruction's first word and the others
// with its operands.
constexpr uint32_t kOpTypeInt = 21;
constexpr uint32_t kOpTypeFloat = 22;
constexpr uint32_t kOpTypeVector = 23;
constexpr uint32_t kOpTypeImage = 25;
constexpr uint32_t kOpTypeSampler = 26;
constexpr uint32_t kOpTypeSampledImage = 27;
constexpr uint32_t kOpTypeArray = 28;
constexpr uint32_t kOpTypeStruct = 30;
constexpr uint32_t kOpTypePointer = 32;
constexpr uint32_t kOpConstant = 43;
constexpr uint32_t kOpFunction = 54;
constexpr uint32_t kOpFunctionEnd = 56;
constexpr uint32_t kOpFunctionCall = 57;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpImageTexelPointer = 60;
constexpr uint32_t kOpLoad = 61;
constexpr uint32_t kOpStore = 62;
constexpr uint32_t kOpAccessChain = 65;
constexpr uint32_t kOpInBoundsAccessChain = 66;
constexpr uint32_t kOpPtrAccessChain = 67;
constexpr uint32_t kOpArrayLength = 68;
constexpr uint32_t kOpCopyObject = 83;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kOpMemberDecorate = 72;
constexpr uint32_t kDecorationBlock = 2;
constexpr uint32_t kDecorationBufferBlock = 3;
constexpr uint32_t kDecorationBuiltIn = 11;
constexpr uint32_t kDecorationNonWritable = 24;
constexpr uint32_t kDecorationLocation = 30;
constexpr uint32_t kDecorationBinding = 33;
constexpr uint32_t kStorageClassInput = 1;
constexpr uint32_t kStorageClassUniform = 2;
constexpr uint32_t kStorageClassStorageBuffer = 12;
// An image's Sampled operand: 2 for a storage image, which is an unordered-access view.
constexpr uint32_t kStorageImage = 2;

// The SPIR-V words of the stand-in's bytecode, or none.
std::vector<uint32_t> SpirvWords(const void* bytecode, size_t size) {
    // The 20 bytes are the five words of SPIR-V's own header, so 36 bytes is the smallest size
    // that passes and 38 fails for not ending on a whole word. The parsers can therefore start at
    // word 5 without another length test.
    if (bytecode == nullptr || size < kHeaderBytes + 20 || (size - kHeaderBytes) % 4 != 0) {
        return {};
    }
    std::vector<uint32_t> words((size - kHeaderBytes) / 4);
    // The words are copied out because a byte pointer promises no alignment for 32-bit reads.
    std::memcpy(words.data(), static_cast<const uint8_t*>(bytecode) + kHeaderBytes,
                words.size() * 4);
    // This is SPIR-V's magic number in the host's byte order; words stored in the other order are
    // refused too.
    if (words[0] != 0x07230203) {
        return {};
    }
    return words;
}

}  // namespace

// One pass gathers decorations, types and variables by their ids, and the inputs are resolved
// after it. Resolving later matters because a SPIR-V variable names its pointer type, which names
// the pointee, which may be a vector that names its scalar.
std::string InputSignatureOf(const void* bytecode, size_t size) {
    std::vector<uint32_t> words = SpirvWords(bytecode, size);
    if (words.empty()) {
        return "";
    }
    std::map<uint32_t, uint32_t> locations;
    std::set<uint32_t> builtins;
    // Scalar types by id, already as signature text such as "f32".
    std::map<uint32_t, std::string> scalars;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> vectors;  // component type, count
    std::map<uint32_t, uint32_t> input_pointers;                // pointer to pointee
    std::vector<std::pair<uint32_t, uint32_t>> inputs;          // variable, pointer type
    // Each instruction's first word holds its length in words in the high half, that word
    // included, and its opcode in the low half: 0x0004003b is a four-word OpVariable (59).
    for (size_t at = 5; at < words.size();) {
        uint32_t count = words[at] >> 16;
        uint32_t opcode = words[at] & 0xffff;
        // A length of zero would keep the loop in place for ever, and one past the end would read
        // outside the vector. Either makes the whole signature empty rather than partial.
        if (count == 0 || at + count > words.size()) {
            return "";
        }
        // The first word is not an operand, so operands[n] exists only when count is at least n +
        // 2; the length tests below follow from that.
        const uint32_t* operands = &words[at + 1];
        if (opcode == kOpDecorate && count >= 3) {
            if (operands[1] == kDecorationLocation && count >= 4) {
                locations[operands[0]] = operands[2];
            } else if (operands[1] == kDecorationBuiltIn) {
                builtins.insert(operands[0]);
            }
        } else if ((opcode == kOpTypeInt || opcode == kOpTypeFloat) && count >= 3) {
            // The last operand of an integer type is its signedness, so 32-bit types become "i32"
            // or "u32", and a 32-bit float becomes "f32".
            scalars[operands[0]] = absl::StrFormat(
                "%s%u", opcode == kOpTypeFloat ? "f" : (count >= 4 && operands[2] ? "i" : "u"),
                operands[1]);
        } else if (opcode == kOpTypeVector && count >= 4) {
            vectors[operands[0]] = {operands[1], operands[2]};
        } else if (opcode == kOpTypePointer && count >= 4 && operands[1] == kStorageClassInput) {
            input_pointers[operands[0]] = operands[2];
        } else if (opcode == kOpVariable && count >= 4 && operands[2] == kStorageClassInput) {
            // A variable's operands are its pointer type, its own id and its storage class, so the
            // pair is stored in the reverse of the order in the words.
            inputs.push_back({operands[1], operands[0]});
        }
        at += count;
    }
    // The map puts the inputs in order of location, so the order of declaration does not change
    // the signature. If two inputs share a location, the later one replaces the earlier.
    std::map<uint32_t, std::string> by_location;
    for (const auto& [variable, pointer] : inputs) {
        if (builtins.count(variable) != 0 || locations.count(variable) == 0) {
            continue;
        }
        // Zero is not a valid SPIR-V id, so an input whose pointer type is not known ends as one
        // component of type "?".
        uint32_t type = input_pointers.count(pointer) != 0 ? input_pointers[pointer] : 0;
        uint32_t components = 1;
        // A vector is split into its count and component type: a three-float input at location 1
        // gives "1:3:f32". Any other type keeps the count of 1.
        if (auto vector = vectors.find(type); vector != vectors.end()) {
            components = vector->second.second;
            type = vector->second.first;
        }
        std::string scalar = scalars.count(type) != 0 ? scalars[type] : "?";
        by_location[locations[variable]] =
            absl::StrFormat("%u:%u:%s", locations[variable], components, scalar);
    }
    std::vector<std::string> parts;
    for (const auto& [location, text] : by_location) {
        parts.push_back(text);
    }
    return absl::StrJoin(parts, " ");
}

// The platform's compiler keeps only the resources that the code uses: those that an
// instruction of a function names as the pointer it loads from, stores to, indexes or passes on.
ResourceSlots ResourceSlotsOf(const void* bytecode, size_t size) {
    ResourceSlots slots;
    std::vector<uint32_t> words = SpirvWords(bytecode, size);
    if (words.empty()) {
        return slots;
    }
    // kOther comes first and is the default, so a type id that the pass did not record selects no
    // slot.
    enum class Kind { kOther, kSampler, kImage, kStorageImage, kStruct };
    // What the slot rules need to know of a type. A nonzero element marks an array, whose kind
    // stays kOther until the loop below reaches its innermost element.
    struct Type {
        Kind kind = Kind::kOther;
        uint32_t element = 0;    // of an array
        uint32_t length_id = 0;  // of an array
        uint32_t members = 0;    // of a struct
    };
    std::map<uint32_t, Type> types;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> pointers;  // storage class, pointee
    std::map<uint32_t, uint32_t> constants;
    std::map<uint32_t, uint32_t> bindings;
    std::set<uint32_t> blocks;
    std::set<uint32_t> buffer_blocks;
    std::map<uint32_t, std::set<uint32_t>> non_writable_members;
    std::vector<std::pair<uint32_t, uint32_t>> variables;  // variable, pointer type
    // Ids that instructions name as pointers. Ids of local values land here too, which does no
    // harm because only module variables are looked up.
    std::set<uint32_t> used;
    // Tells code from declarations. Variables declared inside a function reach the switch instead
    // of the list of variables, so they are not taken for resources.
    bool in_function = false;
    for (size_t at = 5; at < words.size();) {
        uint32_t count = words[at] >> 16;
        uint32_t opcode = words[at] & 0xffff;
        if (count == 0 || at + count > words.size()) {
            return {};
        }
        const uint32_t* operands = &words[at + 1];
        if (opcode == kOpFunction || opcode == kOpFunctionEnd) {
            in_function = opcode == kOpFunction;
        } else if (in_function) {
            switch (opcode) {
                case kOpStore:
                    // A store has no result, so its pointer is the first operand.
                    used.insert(operands[0]);
                    break;
                case kOpLoad:
                case kOpAccessChain:
                case kOpInBoundsAccessChain:
                case kOpPtrAccessChain:
                case kOpArrayLength:
                case kOpImageTexelPointer:
                case kOpCopyObject:
                    if (count >= 4) {
                        // These instructions begin with a result type and a result id, so the
                        // pointer or object is the third operand.
                        used.insert(operands[2]);
                    }
                    break;
                case kOpFunctionCall:
                    // The arguments of a call follow its result type, result id and function: with
                    // a count of 6, operands 3 and 4 are inserted. The minimum makes the range
                    // empty for a shorter instruction.
                    used.insert(operands + std::min<uint32_t>(count - 1, 3), operands + count - 1);
                    break;
                default:
                    break;
            }
        } else if (opcode == kOpDecorate && count >= 3) {
            if (operands[1] == kDecorationBinding && count >= 4) {
                bindings[operands[0]] = operands[2];
            } else if (operands[1] == kDecorationBlock) {
                blocks.insert(operands[0]);
            } else if (operands[1] == kDecorationBufferBlock) {
                buffer_blocks.insert(operands[0]);
            }
        } else if (opcode == kOpMemberDecorate && count >= 4 &&
                   operands[2] == kDecorationNonWritable) {
            // A set of member indices, so that a member decorated twice counts once when the size
            // is compared with the struct's member count.
            non_writable_members[operands[0]].insert(operands[1]);
        } else if (opcode == kOpTypeSampler && count >= 2) {
            types[operands[0]].kind = Kind::kSampler;
        } else if ((opcode == kOpTypeImage && count >= 9) || opcode == kOpTypeSampledImage) {
            // Operand 6 is the image's Sampled operand. A combined sampled image counts as a plain
            // image.
            types[operands[0]].kind = opcode == kOpTypeImage && operands[6] == kStorageImage
                                          ? Kind::kStorageImage
                                          : Kind::kImage;
        } else if (opcode == kOpTypeArray && count >= 4) {
            // SPIR-V gives an array's length as the id of a constant, which is looked up once the
            // pass is done.
            types[operands[0]] = {.element = operands[1], .length_id = operands[2]};
        } else if (opcode == kOpTypeStruct && count >= 2) {
            // The instruction's own word and the result id are not members, hence the 2.
            types[operands[0]] = {.kind = Kind::kStruct, .members = count - 2};
        } else if (opcode == kOpTypePointer && count >= 4) {
            pointers[operands[0]] = {operands[1], operands[2]};
        } else if (opcode == kOpConstant && count >= 4) {
            constants[operands[1]] = operands[2];
        } else if (opcode == kOpVariable && count >= 4) {
            variables.push_back({operands[1], operands[0]});
        }
        at += count;
    }
    for (const auto& [variable, pointer] : variables) {
        auto binding = bindings.find(variable);
        auto pointee = pointers.find(pointer);
        // A variable without a binding has no register, and one that no function names is dropped
        // even though it is declared.
        if (binding == bindings.end() || pointee == pointers.end() || used.count(variable) == 0) {
            continue;
        }
        auto [storage_class, type_id] = pointee->second;
        // Arrays of resources take one slot per element.
        uint64_t slot_count = 1;
        // Nested arrays multiply, so [2][3] takes 6 slots, and a length that is no known constant
        // counts as 1. The depth limit ends the walk even if malformed types refer to each other
        // in a circle.
        for (int depth = 0; depth < 8 && types[type_id].element != 0; ++depth) {
            auto length = constants.find(types[type_id].length_id);
            slot_count *= length != constants.end() ? length->second : 1;
            type_id = types[type_id].element;
        }
        const Type& type = types[type_id];
        // At most one of mask and shader_resource gets set. When neither is, as for storage images
        // and writable buffers, the loop below marks nothing.
        uint32_t* mask = nullptr;
        bool shader_resource = false;
        switch (type.kind) {
            case Kind::kSampler:
                mask = &slots.samplers;
                break;
            case Kind::kImage:
                shader_resource = true;
                break;
            case Kind::kStruct:
                if (storage_class == kStorageClassStorageBuffer ||
                    buffer_blocks.count(type_id) != 0) {
                    // A buffer that the code cannot write is read through a view.
                    shader_resource = non_writable_members[type_id].size() == type.members;
                } else if (storage_class == kStorageClassUniform && blocks.count(type_id) != 0) {
                    mask = &slots.constant_buffers;
                }
                break;
            default:
                break;
        }
        // The binding number is used as the register: binding 4 with 3 elements marks slots 4, 5
        // and 6. The 64-bit counter keeps a large binding from wrapping, and slots past the end of
        // a mask are dropped.
        for (uint64_t slot = binding->second; slot < binding->second + slot_count; ++slot) {
            if (shader_resource && slot < ResourceSlots::kShaderResourceSlots) {
                slots.SetShaderResource(static_cast<uint32_t>(slot), true);
            } else if (mask != nullptr && slot < 32) {
                *mask |= uint32_t{1} << slot;
            }
        }
    }
    return slots;
}

}  // namespace vorn::platform::d3d_standin
