// FriendlyNames: the names SPIRV-Tools gives a module's ids after their types and what giving
// them costs it; and the copy of a module whose ids are named by number.

#include "kest/lang/spirv/reader/friendly_names.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>

#include "kest/lang/spirv/reader/type_depth.h"
#include "source/assembly_grammar.h"
#include "source/binary.h"
#include "source/parsed_operand.h"
#include "source/util/string_utils.h"
#include "spirv-tools/libspirv.h"
#include "spirv/unified1/spirv.hpp11"

namespace kest::spirv::reader {

namespace {

/// What a map insertion, a string's allocation and a decimal conversion through a stream cost
/// SPIRV-Tools beside the characters themselves, in characters.
constexpr uint64_t kNameOverhead = 64;

// Used for ids, widths, component counts and suffixes alike, so an unnamed id 12 reads "12" in
// every name built from it.
std::string Decimal(uint64_t value) {
    return std::to_string(value);
}

/// The name SPIRV-Tools' grammar gives an operand's value, or what its mapper gives a value the
/// grammar does not know, of whatever kind.
std::string EnumName(const spvtools::AssemblyGrammar& grammar,
                     spv_operand_type_t type,
                     uint32_t value) {
    spv_operand_desc description = nullptr;
    if (grammar.lookupOperand(type, value, &description) == SPV_SUCCESS) {
        return description->name;
    }
    // The prefix does not follow `type`: an unknown access qualifier 9 on a pipe gives
    // "PipeStorageClass9" in Name.
    return "StorageClass" + Decimal(value);
}

/// The names of the built-in values SPIRV-Tools names variables after; null for the others.
const char* BuiltInName(uint32_t value) {
    // The cast takes any word of the module, known or not; a value outside the list lands in the
    // default.
    switch (static_cast<spv::BuiltIn>(value)) {
        case spv::BuiltIn::Position:
            return "gl_Position";
        case spv::BuiltIn::PointSize:
            return "gl_PointSize";
        case spv::BuiltIn::ClipDistance:
            return "gl_ClipDistance";
        case spv::BuiltIn::CullDistance:
            return "gl_CullDistance";
        case spv::BuiltIn::VertexId:
            return "gl_VertexID";
        case spv::BuiltIn::InstanceId:
            return "gl_InstanceID";
        case spv::BuiltIn::PrimitiveId:
            return "gl_PrimitiveID";
        case spv::BuiltIn::InvocationId:
            return "gl_InvocationID";
        case spv::BuiltIn::Layer:
            return "gl_Layer";
        case spv::BuiltIn::ViewportIndex:
            return "gl_ViewportIndex";
        case spv::BuiltIn::TessLevelOuter:
            return "gl_TessLevelOuter";
        case spv::BuiltIn::TessLevelInner:
            return "gl_TessLevelInner";
        case spv::BuiltIn::TessCoord:
            return "gl_TessCoord";
        case spv::BuiltIn::PatchVertices:
            return "gl_PatchVertices";
        case spv::BuiltIn::FragCoord:
            return "gl_FragCoord";
        case spv::BuiltIn::PointCoord:
            return "gl_PointCoord";
        case spv::BuiltIn::FrontFacing:
            return "gl_FrontFacing";
        case spv::BuiltIn::SampleId:
            return "gl_SampleID";
        case spv::BuiltIn::SamplePosition:
            return "gl_SamplePosition";
        case spv::BuiltIn::SampleMask:
            return "gl_SampleMask";
        case spv::BuiltIn::FragDepth:
            return "gl_FragDepth";
        case spv::BuiltIn::HelperInvocation:
            return "gl_HelperInvocation";
        case spv::BuiltIn::NumWorkgroups:
            return "gl_NumWorkGroups";
        case spv::BuiltIn::WorkgroupSize:
            return "gl_WorkGroupSize";
        case spv::BuiltIn::WorkgroupId:
            return "gl_WorkGroupID";
        case spv::BuiltIn::LocalInvocationId:
            return "gl_LocalInvocationID";
        case spv::BuiltIn::GlobalInvocationId:
            return "gl_GlobalInvocationID";
        case spv::BuiltIn::LocalInvocationIndex:
            return "gl_LocalInvocationIndex";
        case spv::BuiltIn::WorkDim:
            return "WorkDim";
        case spv::BuiltIn::GlobalSize:
            return "GlobalSize";
        case spv::BuiltIn::EnqueuedWorkgroupSize:
            return "EnqueuedWorkgroupSize";
        case spv::BuiltIn::GlobalOffset:
            return "GlobalOffset";
        case spv::BuiltIn::GlobalLinearId:
            return "GlobalLinearId";
        case spv::BuiltIn::SubgroupSize:
            return "SubgroupSize";
        case spv::BuiltIn::SubgroupMaxSize:
            return "SubgroupMaxSize";
        case spv::BuiltIn::NumSubgroups:
            return "NumSubgroups";
        case spv::BuiltIn::NumEnqueuedSubgroups:
            return "NumEnqueuedSubgroups";
        case spv::BuiltIn::SubgroupId:
            return "SubgroupId";
        case spv::BuiltIn::SubgroupLocalInvocationId:
            return "SubgroupLocalInvocationId";
        case spv::BuiltIn::VertexIndex:
            return "gl_VertexIndex";
        case spv::BuiltIn::InstanceIndex:
            return "gl_InstanceIndex";
        case spv::BuiltIn::BaseInstance:
            return "gl_BaseInstance";
        case spv::BuiltIn::SubgroupEqMaskKHR:
            return "SubgroupEqMaskKHR";
        case spv::BuiltIn::SubgroupGeMaskKHR:
            return "SubgroupGeMaskKHR";
        case spv::BuiltIn::SubgroupGtMaskKHR:
            return "SubgroupGtMaskKHR";
        case spv::BuiltIn::SubgroupLeMaskKHR:
            return "SubgroupLeMaskKHR";
        case spv::BuiltIn::SubgroupLtMaskKHR:
            return "SubgroupLtMaskKHR";
        default:
            // On null the OpDecorate case in Name saves nothing, which leaves the id open for the
            // name its own defining instruction gives it.
            return nullptr;
    }
}

/// Every character outside letters, digits and '_' becomes '_'; an empty name becomes "_".
std::string Sanitized(std::string name) {
    if (name.empty()) {
        return "_";
    }
    // Works byte by byte and keeps the length, so a two-byte UTF-8 character becomes "__".
    // Different names can end up equal, as "a.b" and "a-b" both give "a_b"; SaveName tells them
    // apart with a suffix.
    for (char& c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_') {
            c = '_';
        }
    }
    return name;
}

/// The operand kinds spvIsIdType takes for ids, inline: every operand of the module is asked.
bool IsIdOperand(spv_operand_type_t type) {
    // Scope and memory-semantics operands belong here because SPIR-V passes them as ids of
    // constants, not as literals.
    return type == SPV_OPERAND_TYPE_ID || type == SPV_OPERAND_TYPE_TYPE_ID ||
           type == SPV_OPERAND_TYPE_RESULT_ID || type == SPV_OPERAND_TYPE_MEMORY_SEMANTICS_ID ||
           type == SPV_OPERAND_TYPE_SCOPE_ID;
}

/// Sets `first` to the first id of the instruction at or past `bound`, unless it is set already.
void NoteIdsPastBound(const spv_parsed_instruction_t& instruction,
                      uint32_t bound,
                      uint32_t* first) {
    // Zero stands for "none found yet", so the first find survives all later instructions of the
    // parse.
    if (*first != 0) {
        return;
    }
    // Operands come in word order, so the id kept is the leftmost one that breaks the bound. The
    // bound itself is already too large: with bound 10, id 9 passes and id 10 is noted.
    for (uint16_t i = 0; i < instruction.num_operands; ++i) {
        const spv_parsed_operand_t& operand = instruction.operands[i];
        if (IsIdOperand(operand.type) && instruction.words[operand.offset] >= bound) {
            *first = instruction.words[operand.offset];
            return;
        }
    }
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    // The comparison subtracts from the maximum instead of adding, so the test itself cannot wrap.
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
    // The test for zero keeps the division defined and lets a product with zero be 0. For a = 2^40
    // and b = 2^30 the quotient is 2^34 - 1, which is less than a, so the result saturates.
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

}  // namespace

// Multiplying by an odd constant and xoring with a right shift can both be undone in 64 bits, so
// distinct ids keep distinct 64-bit hashes; collisions arise later, when the table reduces them to
// buckets.
size_t FriendlyNames::IdHash::operator()(uint32_t id) const {
    // A salt drawn once per process: ids that share a bucket cannot be chosen ahead.
    static const uint64_t salt = [] {
        uint64_t drawn =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // The constructor and the draws of std::random_device may throw, and an exception leaving
        // this initializer would escape from a plain map lookup.
        try {
            std::random_device device;
            // Two 32-bit draws fill the upper and lower halves of the salt, mixed into the clock's
            // value instead of replacing it.
            drawn ^= (uint64_t{device()} << 32) | device();
        } catch (...) {
            // No device: the clock alone still varies between processes.
        }
        return drawn;
    }();
    // The salt goes in before the first multiplication, so it affects the whole mix. The shifts
    // then carry high bits down into the low ones, which a table may use to choose a bucket.
    uint64_t h = (id ^ salt) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h);
}

// What the parse's callbacks are given: the names being found, the grammar that names the
// operands' values, and one stream for the constants' values, which would cost more to make
// afresh for each than to write.
struct FriendlyNames::Parser {
    // The FriendlyNames under construction; the static callbacks reach its names and its running
    // cost through this pointer.
    FriendlyNames* self;
    spvtools::AssemblyGrammar grammar;
    std::ostringstream literal;

    // The parser calls this ahead of any instruction, so bound_ is set by the time OnInstruction
    // compares ids with it.
    static spv_result_t OnHeader(void* user_data,
                                 spv_endianness_t,
                                 uint32_t,
                                 uint32_t,
                                 uint32_t,
                                 uint32_t id_bound,
                                 uint32_t) {
        static_cast<Parser*>(user_data)->self->bound_ = id_bound;
        return SPV_SUCCESS;
    }

    // Success is returned even over budget, because a different result would end the parse and ids
    // past the bound further on would go unnoticed.
    static spv_result_t OnInstruction(void* user_data, const spv_parsed_instruction_t* parsed) {
        auto* parser = static_cast<Parser*>(user_data);
        FriendlyNames* self = parser->self;
        // Past the budget the answer is known: the rest of the module is not named, only read
        // for ids past the bound.
        NoteIdsPastBound(*parsed, self->bound_, &self->first_id_past_bound_);
        if (!self->WithinBudget()) {
            return SPV_SUCCESS;
        }
        // Type names are built from the names of earlier ids, so instructions must be named in
        // module order.
        parser->Name(*parsed);
        for (uint16_t i = 0; i < parsed->num_operands; ++i) {
            const spv_parsed_operand_t& operand = parsed->operands[i];
            if (IsIdOperand(operand.type)) {
                // The disassembly writes the result's name too; the validator's names go by here.
                ++self->ids_[parsed->words[operand.offset]].references;
            }
        }
        // Each word of the instruction adds one to the cost, so a module of long literals and few
        // ids still costs in step with its length.
        self->Count(parsed->num_words);
        return SPV_SUCCESS;
    }

    // What SPIRV-Tools' friendly-name mapper saves for one instruction.
    void Name(const spv_parsed_instruction_t& inst) {
        // Zero when the instruction has no result, which the default case checks before it touches
        // the map.
        const uint32_t result = inst.result_id;
        switch (static_cast<spv::Op>(inst.opcode)) {
            case spv::Op::OpName:
                // Word 1 is the id being named, not a result. Debug names precede types and
                // constants, and SaveName keeps the first name, so a type with an OpName ignores
                // the name derived below.
                self->SaveName(inst.words[1], spvDecodeLiteralStringOperand(inst, 1));
                return;
            case spv::Op::OpDecorate:
                // Debug names come first, so an OpName wins over a built-in's name.
                if (static_cast<spv::Decoration>(inst.words[2]) == spv::Decoration::BuiltIn &&
                    inst.num_words > 3) {
                    // Word 3 holds the built-in's value, and word 1 the decorated id.
                    if (const char* name = BuiltInName(inst.words[3])) {
                        self->SaveName(inst.words[1], name);
                    }
                }
                return;
            case spv::Op::OpTypeVoid:
                self->SaveName(result, "void");
                return;
            case spv::Op::OpTypeBool:
                self->SaveName(result, "bool");
                return;
            case spv::Op::OpTypeInt: {
                const uint32_t width = inst.words[2];
                std::string signedness;
                std::string root;
                switch (width) {
                    case 8:
                        root = "char";
                        break;
                    case 16:
                        root = "short";
                        break;
                    case 32:
                        root = "int";
                        break;
                    case 64:
                        root = "long";
                        break;
                    default:
                        root = Decimal(width);
                        signedness = "i";
                        break;
                }
                // "u" replaces the "i" of an unusual width as well: 32 bits give "int" or "uint",
                // 24 bits give "i24" or "u24".
                if (inst.words[3] == 0) {
                    signedness = "u";
                }
                self->SaveName(result, signedness + root);
                return;
            }
            case spv::Op::OpTypeFloat: {
                const uint32_t width = inst.words[2];
                // Widths without a name of their own are spelled out, so 128 bits give "fp128".
                self->SaveName(result, width == 16   ? std::string("half")
                                       : width == 32 ? std::string("float")
                                       : width == 64 ? std::string("double")
                                                     : "fp" + Decimal(width));
                return;
            }
            case spv::Op::OpTypeVector:
                // Four components of float give "v4float". If the component type %7 has no name
                // yet, its number stands in and the result is "v47".
                self->SaveName(result,
                               "v" + Decimal(inst.words[3]) + self->NameForId(inst.words[2]));
                return;
            case spv::Op::OpTypeMatrix:
                // Word 3 counts columns and word 2 is the column type, so three columns of v2float
                // give "mat3v2float".
                self->SaveName(result,
                               "mat" + Decimal(inst.words[3]) + self->NameForId(inst.words[2]));
                return;
            case spv::Op::OpTypeArray:
                // The length is an id too, hence "_arr_float_uint_4" for four floats. The
                // element's whole name is embedded, so nested arrays get longer names at each
                // level, which NameForId and SaveName charge to the cost.
                self->SaveName(result, "_arr_" + self->NameForId(inst.words[2]) + "_" +
                                           self->NameForId(inst.words[3]));
                return;
            case spv::Op::OpTypeRuntimeArray:
                self->SaveName(result, "_runtimearr_" + self->NameForId(inst.words[2]));
                return;
            case spv::Op::OpTypePointer:
                // A pointer to float in function memory gives "_ptr_Function_float". The pointee
                // may be declared later, and then its number is used.
                self->SaveName(
                    result, "_ptr_" +
                                EnumName(grammar, SPV_OPERAND_TYPE_STORAGE_CLASS, inst.words[2]) +
                                "_" + self->NameForId(inst.words[3]));
                return;
            case spv::Op::OpTypePipe:
                self->SaveName(result, "Pipe" + EnumName(grammar, SPV_OPERAND_TYPE_ACCESS_QUALIFIER,
                                                         inst.words[2]));
                return;
            case spv::Op::OpTypeEvent:
                self->SaveName(result, "Event");
                return;
            case spv::Op::OpTypeDeviceEvent:
                self->SaveName(result, "DeviceEvent");
                return;
            case spv::Op::OpTypeReserveId:
                self->SaveName(result, "ReserveId");
                return;
            case spv::Op::OpTypeQueue:
                self->SaveName(result, "Queue");
                return;
            case spv::Op::OpTypeOpaque:
                // Sanitized before the prefix is joined, so an empty name gives "Opaque__";
                // SaveName's own pass would see the prefix and leave "Opaque_".
                self->SaveName(result,
                               "Opaque_" + Sanitized(spvDecodeLiteralStringOperand(inst, 1)));
                return;
            case spv::Op::OpTypePipeStorage:
                self->SaveName(result, "PipeStorage");
                return;
            case spv::Op::OpTypeNamedBarrier:
                self->SaveName(result, "NamedBarrier");
                return;
            case spv::Op::OpTypeStruct:
                // The result's number is used, not the members, so the name stays short however
                // large the struct is: %12 gives "_struct_12".
                self->SaveName(result, "_struct_" + Decimal(result));
                return;
            case spv::Op::OpConstantTrue:
                self->SaveName(result, "true");
                return;
            case spv::Op::OpConstantFalse:
                self->SaveName(result, "false");
                return;
            case spv::Op::OpConstant: {
                // The stream is shared by all constants; without this reset the text of the
                // previous one would stand before this value.
                literal.str("");
                // Operands 0 and 1 are the type and the result, so operand 2 is the value.
                spvtools::EmitNumericLiteral(&literal, inst, inst.operands[2]);
                std::string value = literal.str();
                // Done before Sanitized could turn the sign into "_": -0.5 becomes "float_n0_5",
                // where the dot is replaced later in SaveName. It also applies to a minus sign
                // inside an exponent.
                for (char& c : value) {
                    if (c == '-') {
                        c = 'n';
                    }
                }
                self->SaveName(result, self->NameForId(inst.type_id) + "_" + value);
                return;
            }
            default:
                // A result named by a forward reference keeps that name.
                if (result != 0 && !self->ids_[result].named) {
                    // Even a number can be taken: if an OpName already reads "7", the result %7 is
                    // saved as "7_0".
                    self->SaveName(result, Decimal(result));
                }
                return;
        }
    }
};

FriendlyNames::FriendlyNames(const uint32_t* words, size_t word_count, uint64_t budget)
    : budget_(budget) {
    spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_1);
    // The mapper names what parses and leaves the rest; so does this.
    Parser parser{.self = this, .grammar = spvtools::AssemblyGrammar(context)};
    // The callbacks run inside this call, so a Parser on the stack lives long enough. The status
    // is not kept: when the parse stops early, the names and cost gathered so far stand.
    spvBinaryParse(context, &parser, words, word_count, Parser::OnHeader, Parser::OnInstruction,
                   nullptr);
    spvContextDestroy(context);
    // Past the budget naming stopped partway, so adding up references could not change the answer.
    if (!WithinBudget()) {
        return;
    }
    // Each operand and result in a disassembly writes its id's name, or its number.
    for (const auto& [id, entry] : ids_) {
        // This has to wait for the end of the parse, since an id may be referenced before the
        // instruction that names it.
        const uint64_t length = entry.named ? entry.name.size() : Decimal(id).size();
        // One character is added per mention: "v4float" mentioned 10 times costs 10 * (7 + 1) =
        // 80.
        Count(SaturatingMultiply(entry.references, length + 1));
        // Count cannot lower the cost, so stopping early gives the same verdict as finishing the
        // loop.
        if (!WithinBudget()) {
            return;
        }
    }
}

// Null covers both an id the parse did not meet and one it met without naming it, as happens to
// ids after the budget runs out. The pointer refers to the stored entry, not to a copy.
const std::string* FriendlyNames::NameOf(uint32_t id) const {
    auto found = ids_.find(id);
    return found != ids_.end() && found->second.named ? &found->second.name : nullptr;
}

void FriendlyNames::SaveName(uint32_t id, const std::string& suggested) {
    // The caller has built the suggestion, whether or not it is used.
    Count(suggested.size() + 1);
    Id& entry = ids_[id];
    // The first name saved for an id stays. Over budget the entry is left unnamed, so the suffix
    // search below is not entered either.
    if (entry.named || !WithinBudget()) {
        return;
    }
    std::string base = Sanitized(suggested);
    Count(kNameOverhead + base.size());
    std::string name = base;
    // The insertion both tests the name and claims it, so no second lookup is needed.
    if (!used_.insert(base).second) {
        // SPIRV-Tools tries "BASE_0", "BASE_1", … from the first every time; those before where
        // the last search for this base ended were taken then and still are.
        uint32_t& next = next_index_[base];
        // A suffixed name may be taken as well: with "v" and an OpName "v_0" in use, the next "v"
        // fails on "v_0" and becomes "v_1". The set is finite, so the search ends.
        for (uint32_t index = next;; ++index) {
            name = base + "_" + Decimal(index);
            if (used_.insert(name).second) {
                next = index + 1;
                // Charged for all tries from 0, not just those made here: ending at "s_3" costs 4
                // * (64 + 3) = 268. Many ids with one base therefore cost quadratically, though
                // this search resumes where it left off.
                Count(SaturatingMultiply(uint64_t{index} + 1, kNameOverhead + name.size()));
                break;
            }
        }
    }
    entry.name = std::move(name);
    entry.named = true;
}

// Looks the id up without creating an entry, so asking about a forward reference leaves no trace.
// The number returned for it is not charged here, but SaveName counts it as part of the finished
// suggestion.
std::string FriendlyNames::NameForId(uint32_t id) {
    auto found = ids_.find(id);
    if (found == ids_.end() || !found->second.named) {
        return Decimal(id);
    }
    // Charged for the copy alone; the text is counted again as part of the suggestion it goes
    // into.
    Count(found->second.name.size());
    return found->second.name;
}

void FriendlyNames::Count(uint64_t characters) {
    // Saturation keeps an enormous cost from wrapping round to a small one that would fit the
    // budget.
    cost_ = SaturatingAdd(cost_, characters);
}

std::string IdPastBoundText(uint32_t id, uint32_t bound) {
    // Id 12 with bound 10 gives "id 12 is not less than the module's id bound 10".
    return "id " + std::to_string(id) + " is not less than the module's id bound " +
           std::to_string(bound);
}

// --- Ids by number -------------------------------------------------------------------------------

namespace {

// The words before the first instruction. parsed_words_ starts after them, so each position in the
// module adds this back.
constexpr size_t kHeaderWords = 5;

// Copies a module and gives ids that would be named after types, constants or built-ins an OpName
// of their own number. Such names are short and distinct, so they neither nest nor need a search
// for a free suffix. The parse collects the ids and the place to insert; Build then splices. Its
// state is not reset, so one object serves one module.
class NumberNamer {
  public:
    NumberNamedModule Build(const uint32_t* words, size_t word_count) {
        spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_1);
        spvBinaryParse(context, this, words, word_count, OnHeader, OnInstruction, nullptr);
        spvContextDestroy(context);
        // The names go in the module's byte order: swapped when the host reads its magic number
        // swapped.
        swap_ = word_count > 0 && words[0] != spv::MagicNumber;

        NumberNamedModule module;
        module.bound = bound_;
        module.first_id_past_bound = first_id_past_bound_;
        // If the parse saw nothing but preamble, or stopped within it, the names go right after
        // the last instruction parsed.
        const size_t insert_at = found_insertion_ ? insertion_word_ : kHeaderWords + parsed_words_;
        // Instructions are numbered from 1: after four preamble instructions the first inserted
        // one is number 5.
        module.first_inserted = found_insertion_ ? insertion_index_ : instruction_count_ + 1;
        // The minimum covers input shorter than the header: three words are copied as three words.
        module.words.assign(words, words + std::min(insert_at, word_count));
        // An id can be listed more than once, for instance by its OpName and again by its type
        // declaration. named_ lets the first occurrence through, and Visit has checked that each
        // id fits the vector.
        for (uint32_t id : candidates_) {
            if (named_[id]) {
                continue;
            }
            named_[id] = true;
            ++module.inserted;
            AppendName(id, &module.words);
        }
        // The rest of the module follows word for word, including anything the parser did not get
        // to.
        if (insert_at < word_count) {
            module.words.insert(module.words.end(), words + insert_at, words + word_count);
        }
        return module;
    }

  private:
    static spv_result_t OnHeader(void* user_data,
                                 spv_endianness_t,
                                 uint32_t,
                                 uint32_t,
                                 uint32_t,
                                 uint32_t id_bound,
                                 uint32_t) {
        auto* self = static_cast<NumberNamer*>(user_data);
        self->bound_ = id_bound;
        // The validator refuses a larger bound before it names anything: nothing is named.
        if (id_bound <= kMaxIdBound) {
            // With the vector left empty, the size checks in Visit turn down every id, so the copy
            // comes back without insertions.
            self->named_.resize(id_bound);
        }
        return SPV_SUCCESS;
    }

    static spv_result_t OnInstruction(void* user_data, const spv_parsed_instruction_t* inst) {
        static_cast<NumberNamer*>(user_data)->Visit(*inst);
        return SPV_SUCCESS;
    }

    void Visit(const spv_parsed_instruction_t& inst) {
        NoteIdsPastBound(inst, bound_, &first_id_past_bound_);
        const spv::Op opcode = static_cast<spv::Op>(inst.opcode);
        // The first instruction outside the preamble marks the place, ahead of the module's own
        // OpNames. The inserted name is thus the first one met for its id, and SaveName keeps the
        // first.
        if (!found_insertion_ && !InPreamble(opcode)) {
            found_insertion_ = true;
            insertion_word_ = kHeaderWords + parsed_words_;
            insertion_index_ = instruction_count_ + 1;
        }
        // Both counters advance after the place is noted, so it is the start of this instruction,
        // not its end. Preamble instructions of 2, 6 and 3 words put it at word 5 + 11 = 16,
        // instruction 4.
        ++instruction_count_;
        parsed_words_ += inst.num_words;
        // Zero means no result, and an id past the bound has no slot in named_.
        if (inst.result_id != 0 && inst.result_id < named_.size() && NamedAfterType(opcode)) {
            candidates_.push_back(inst.result_id);
        }
        // Here the named id is the target in word 1, not a result. It may be a variable or a
        // function, whose opcode NamedAfterType does not list.
        if (opcode == spv::Op::OpName ||
            (opcode == spv::Op::OpDecorate &&
             static_cast<spv::Decoration>(inst.words[2]) == spv::Decoration::BuiltIn)) {
            // Also when no instruction defines it: the module names it already, so naming it
            // again changes nothing the validator checks.
            if (inst.words[1] < named_.size()) {
                candidates_.push_back(inst.words[1]);
            }
        }
    }

    // Instructions that come before debug names in a module.
    static bool InPreamble(spv::Op opcode) {
        // An opcode missing from this list would fix the place too early and put debug names
        // before an instruction that has to precede them.
        switch (opcode) {
            case spv::Op::OpCapability:
            case spv::Op::OpExtension:
            case spv::Op::OpExtInstImport:
            case spv::Op::OpMemoryModel:
            case spv::Op::OpEntryPoint:
            case spv::Op::OpExecutionMode:
            case spv::Op::OpExecutionModeId:
            case spv::Op::OpString:
            case spv::Op::OpSourceExtension:
            case spv::Op::OpSource:
            case spv::Op::OpSourceContinued:
                return true;
            default:
                return false;
        }
    }

    // Results that SPIRV-Tools names after their opcode or operands.
    static bool NamedAfterType(spv::Op opcode) {
        // Matches the cases of FriendlyNames::Parser::Name that name a result by more than its
        // bare number; the two lists have to change together. Other results get their number there
        // by default and need no OpName.
        switch (opcode) {
            case spv::Op::OpTypeVoid:
            case spv::Op::OpTypeBool:
            case spv::Op::OpTypeInt:
            case spv::Op::OpTypeFloat:
            case spv::Op::OpTypeVector:
            case spv::Op::OpTypeMatrix:
            case spv::Op::OpTypeArray:
            case spv::Op::OpTypeRuntimeArray:
            case spv::Op::OpTypePointer:
            case spv::Op::OpTypePipe:
            case spv::Op::OpTypeEvent:
            case spv::Op::OpTypeDeviceEvent:
            case spv::Op::OpTypeReserveId:
            case spv::Op::OpTypeQueue:
            case spv::Op::OpTypeOpaque:
            case spv::Op::OpTypePipeStorage:
            case spv::Op::OpTypeNamedBarrier:
            case spv::Op::OpTypeStruct:
            case spv::Op::OpConstantTrue:
            case spv::Op::OpConstantFalse:
            case spv::Op::OpConstant:
                return true;
            default:
                return false;
        }
    }

    void AppendName(uint32_t id, std::vector<uint32_t>* words) const {
        // Word 0 is a placeholder until the length is known.
        std::vector<uint32_t> instruction = {0, id};
        // The string is packed four bytes to a word with a closing null, so "12" takes one word
        // and "1234" takes two.
        spvtools::utils::AppendToVector(std::to_string(id), &instruction);
        // The word count goes in the upper half and the opcode in the lower: id 12 makes three
        // words, so the first is 0x00030005. Ten digits, the longest 32-bit id, make five words.
        instruction[0] = (static_cast<uint32_t>(instruction.size()) << 16) |
                         static_cast<uint32_t>(spv::Op::OpName);
        for (uint32_t word : instruction) {
            // The instruction is built in host order and each word is swapped as a whole, the
            // packed characters included, since a SPIR-V string is stored as words.
            words->push_back(swap_ ? __builtin_bswap32(word) : word);
        }
    }

    uint32_t bound_ = 0;
    // Zero while no id at or past the bound has been met.
    uint32_t first_id_past_bound_ = 0;
    // Indexed by id and true once its name is inserted; its size is also the limit that ids are
    // checked against.
    std::vector<bool> named_;
    // In the order met, which is the order the names are inserted in; may hold duplicates.
    std::vector<uint32_t> candidates_;
    bool swap_ = false;
    bool found_insertion_ = false;
    // Counted from the start of the module, header included; it has meaning once found_insertion_
    // is true.
    size_t insertion_word_ = 0;
    size_t insertion_index_ = 0;
    size_t instruction_count_ = 0;
    // Words of the instructions visited so far, without the header.
    size_t parsed_words_ = 0;
};

}  // namespace

NumberNamedModule NumberNamed(const uint32_t* words, size_t word_count) {
    // A fresh object for each call, so no ids or positions carry over from another module.
    return NumberNamer().Build(words, word_count);
}

}  // namespace kest::spirv::reader
