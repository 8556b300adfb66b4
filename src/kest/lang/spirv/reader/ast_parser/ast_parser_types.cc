// ASTParser: decoration lists, and SPIR-V types converted to reader types and declarations.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_internal.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "kest/lang/spirv/reader/type_depth.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "source/opt/constants.h"
#include "source/opt/decoration_manager.h"
#include "source/opt/module.h"
#include "source/opt/type_manager.h"

namespace kest::spirv::reader::ast_parser {

using namespace parser_detail;  // NOLINT(build/namespaces)

namespace {

/// Appends `decoration` unless `list` has one of its kind already: a decoration repeated on one
/// target says nothing more.
void AddFirstOfKind(DecorationList* list, Decoration decoration) {
    // Only the first word, the kind, is compared, and the first one wins: after {Offset, 16}, a
    // later {Offset, 32} is dropped. Empty decorations match nothing and are kept, so that the
    // conversion can refuse them.
    for (const Decoration& existing : *list) {
        if (!existing.empty() && !decoration.empty() && existing[0] == decoration[0]) {
            return;
        }
    }
    list->push_back(std::move(decoration));
}

}  // namespace

// --- Decoration lists ----------------------------------------------------------------------------

DecorationList ASTParser::DecorationsOf(uint32_t id) {
    DecorationList result;
    if (deco_mgr_ == nullptr) {
        return result;
    }
    for (const Instruction* inst : deco_mgr_->GetDecorationsFor(id, true)) {
        // Only plain OpDecorate counts here. Decorations of structure members are read by
        // MemberDecorationsIn.
        if (inst->opcode() != spv::Op::OpDecorate) {
            continue;
        }
        Decoration decoration;
        // Operand 0 is the decorated id, so the list starts at operand 1 with the kind, followed
        // by its literals. An ArrayStride of 16 becomes two words, {ArrayStride, 16}; the callers
        // check sizes counted this way.
        for (uint32_t i = 1; i < inst->NumInOperands(); i++) {
            decoration.push_back(inst->GetSingleWordInOperand(i));
        }
        // Restrict and its pointer form say nothing WGSL can use.
        if (!decoration.empty() && (decoration[0] == Word(spv::Decoration::Restrict) ||
                                    decoration[0] == Word(spv::Decoration::RestrictPointer))) {
            continue;
        }
        AddFirstOfKind(&result, std::move(decoration));
    }
    return result;
}

DecorationList ASTParser::MemberDecorationsOf(uint32_t struct_id, uint32_t member_index) {
    if (deco_mgr_ == nullptr) {
        return {};
    }
    const Instruction* def = DefinitionOf(struct_id);
    // Without a structure type there is no member count to size a cached list by, so just the one
    // member is asked for. A count of 1 gives a list of exactly one element, which is why front()
    // is valid.
    if (def == nullptr || def->opcode() != spv::Op::OpTypeStruct) {
        return MemberDecorationsIn(struct_id, member_index, 1).front();
    }
    // Sorted by member once for each structure: asked member by member, the decorations of a
    // structure of N decorated members would be walked N times each.
    const std::vector<DecorationList>& members = member_decorations_.GetOrCreate(
        struct_id, [&] { return MemberDecorationsIn(struct_id, 0, def->NumInOperands()); });
    // An index past the last member has no decorations and gives an empty list, not a failure.
    return member_index < members.size() ? members[member_index] : DecorationList{};
}

std::vector<DecorationList> ASTParser::MemberDecorationsIn(uint32_t struct_id,
                                                           uint32_t first_member,
                                                           uint32_t count) {
    // One list for each requested member, empty until something is found. Entry 0 belongs to
    // first_member, so callers index from there.
    std::vector<DecorationList> members(count);
    for (const Instruction* inst : deco_mgr_->GetDecorationsFor(struct_id, true)) {
        // An OpMemberDecorate with no decoration is kept, empty, for the conversion to refuse.
        if (inst->opcode() != spv::Op::OpMemberDecorate || inst->NumInOperands() < 2) {
            continue;
        }
        const uint32_t member = inst->GetSingleWordInOperand(1);
        // The lower bound is tested first so that the unsigned subtraction cannot wrap. With
        // first_member 3 and count 1, member 2 stops at the first test, member 3 gives 0 and is
        // taken, and member 4 gives 1 and is skipped.
        if (member < first_member || member - first_member >= count) {
            continue;
        }
        Decoration decoration;
        // Operands 0 and 1 are the structure and the member index, so the kind and its literals
        // start at 2.
        for (uint32_t i = 2; i < inst->NumInOperands(); i++) {
            decoration.push_back(inst->GetSingleWordInOperand(i));
        }
        AddFirstOfKind(&members[member - first_member], std::move(decoration));
    }
    return members;
}

// --- Type conversion -----------------------------------------------------------------------------

std::string ASTParser::DescribeType(uint32_t type_id) {
    const Instruction* def = DefinitionOf(type_id);
    // Falls back to the bare id when there is no definition to print, so it can be used in a
    // message about an invalid id.
    return def ? Print(*def) : "SPIR-V type " + std::to_string(type_id);
}

void ASTParser::DeclareType(Symbol name, const ast::Node* decl) {
    // insert reports whether the name is new, so the first declaration of a name is added and
    // later ones are ignored. Declarations enter the module in the order of these calls, so an
    // element type declared before its user also comes first in the output.
    if (declared_type_names_.insert(name.Id()).second) {
        builder_.AST()->AddGlobalDeclaration(decl);
    }
}

const Type* ASTParser::ConvertType(uint32_t type_id, PointerForm ptr_as) {
    return ConvertTypeAt(type_id, ptr_as, 0);
}

const Type* ASTParser::ConvertTypeAt(uint32_t type_id, PointerForm ptr_as, int depth) {
    if (!success_) {
        return nullptr;
    }
    if (type_mgr_ == nullptr) {
        return Fail() << "ConvertType called when the internal module has not been built", nullptr;
    }
    // Checked before going deeper, so the recursion is bounded even if a type contains itself.
    // Depth 0 is the type that was asked for, and kMaxTypeDepth is still allowed.
    if (depth > kMaxTypeDepth) {
        return Fail() << TypesNestTooDeepText(), nullptr;
    }
    // Converted afresh, a type shared by many others would be converted once per path to it:
    // exponentially often in a nest of structures of two of the one before.
    const uint64_t key = (uint64_t{type_id} << 1) | (ptr_as == PointerForm::kReference ? 1 : 0);
    // Null is a valid cached result, as for a function type, so the optional is needed to tell a
    // cached null from a missing entry.
    if (const std::optional<const Type*> converted = converted_types_.Get(key)) {
        return *converted;
    }
    // A conversion that writes to position_builtin_ raises this counter, however deeply nested it
    // is. Comparing the count before and after shows whether that happened; if it did, the result
    // is not cached, so a later request runs the conversion and its recording again.
    const uint32_t per_vertex_steps = per_vertex_steps_;
    const Type* type = ConvertTypeOnce(type_id, ptr_as, depth);
    // After a failure every conversion gives null anyway.
    if (success_ && per_vertex_steps == per_vertex_steps_) {
        converted_types_.Add(key, type);
    }
    return type;
}

const Type* ASTParser::ConvertTypeOnce(uint32_t type_id, PointerForm ptr_as, int depth) {
    const Instruction* def = DefinitionOf(type_id);
    const auto* spirv_type = type_mgr_->GetType(type_id);
    // The definition supplies the operands read below; the type manager's answer only confirms
    // that the id names a type.
    if (spirv_type == nullptr || def == nullptr) {
        return Fail() << "ID is not a SPIR-V type: " << type_id, nullptr;
    }
    switch (def->opcode()) {
        // Images and samplers read as void here. Their WGSL types depend on how each object is
        // used, which the type alone does not show, so HandleTypeOf works them out for each
        // declaration.
        case spv::Op::OpTypeVoid:
        case spv::Op::OpTypeImage:
        case spv::Op::OpTypeSampler:
        case spv::Op::OpTypeSampledImage:
            return types_->Void();
        case spv::Op::OpTypeBool:
            return types_->Bool();
        case spv::Op::OpTypeInt: {
            const uint32_t width = def->GetSingleWordInOperand(0);
            if (width != 32) {
                return Fail() << "unhandled integer width: " << width, nullptr;
            }
            // Operand 1 is the signedness, where nonzero means signed. The cast gives both arms of
            // the conditional one type.
            return def->GetSingleWordInOperand(1) ? static_cast<const Type*>(types_->I32())
                                                  : types_->U32();
        }
        case spv::Op::OpTypeFloat: {
            const uint32_t width = def->GetSingleWordInOperand(0);
            if (width != 32) {
                return Fail() << "unhandled float width: " << width, nullptr;
            }
            return types_->F32();
        }
        case spv::Op::OpTypeVector: {
            const Type* element =
                ConvertTypeAt(def->GetSingleWordInOperand(0), PointerForm::kPointer, depth + 1);
            if (element == nullptr) {
                return nullptr;
            }
            return types_->Vector(element, def->GetSingleWordInOperand(1));
        }
        case spv::Op::OpTypeMatrix: {
            // SPIR-V builds a matrix from a column vector type and the reader from a scalar with
            // two sizes, so the vector is opened to reach its element. A matrix of 4 columns of
            // 3-component vectors gives Matrix(element, 4, 3), columns before rows.
            const Instruction* column = DefinitionOf(def->GetSingleWordInOperand(0));
            if (column == nullptr || column->opcode() != spv::Op::OpTypeVector) {
                return Fail() << "invalid matrix column type: " << Print(*def), nullptr;
            }
            const Type* element =
                ConvertTypeAt(column->GetSingleWordInOperand(0), PointerForm::kPointer, depth + 1);
            if (element == nullptr) {
                return nullptr;
            }
            return types_->Matrix(element, def->GetSingleWordInOperand(1),
                                  column->GetSingleWordInOperand(1));
        }
        case spv::Op::OpTypeRuntimeArray:
        case spv::Op::OpTypeArray:
            return FromArrayType(type_id, *def, depth);
        case spv::Op::OpTypeStruct:
            return FromStructType(type_id, depth);
        case spv::Op::OpTypePointer:
            return FromPointerType(type_id, ptr_as, depth);
        case spv::Op::OpTypeFunction:
            // Null without a failure: a function type has no reader type, and module conversion
            // carries on past it.
            return nullptr;
        default:
            break;
    }
    return Fail() << "unknown SPIR-V type with ID " << type_id << ": " << Print(*def), nullptr;
}

const Type* ASTParser::FromArrayType(uint32_t type_id, const Instruction& def, int depth) {
    const Type* element =
        ConvertTypeAt(def.GetSingleWordInOperand(0), PointerForm::kPointer, depth + 1);
    // A null element need not be a failure: a structure of builtins gives null as well. The array
    // then has no type either, and nothing is reported here.
    if (element == nullptr) {
        return nullptr;
    }
    // A runtime-sized array is an array of size 0.
    uint32_t count = 0;
    // Zero can stand for a runtime size because ReadArrayLength refuses a fixed length of 0.
    if (def.opcode() == spv::Op::OpTypeArray && !ReadArrayLength(type_id, def, &count)) {
        return nullptr;
    }
    uint32_t stride = 0;
    if (!ParseArrayStride(type_id, &stride)) {
        return nullptr;
    }
    // The mark spreads from the element to the array, so FromPointerType also finds it for a
    // pointer to an array of such blocks. The element must be converted first, since that is what
    // marks it.
    if (buffer_block_types_.count(def.GetSingleWordInOperand(0))) {
        buffer_block_types_.insert(type_id);
    }
    const Type* array = types_->Array(element, count, stride);
    if (IsArrayOfHandles(type_id)) {
        // WGSL has no type to alias it to. The type alone reads; each variable, parameter or
        // value of it is refused where it is declared.
        return array;
    }
    return AliasDecoratedArray(type_id, array);
}

ASTParser::HandleForm ASTParser::HandleFormOf(uint32_t type_id) {
    // Pointers and arrays are peeled off until something else is met. A pointer to an image gives
    // kHandle, and a pointer to an array of images gives kArrayOfHandles. A structure ends the
    // walk with kNone, whatever its members are.
    bool in_array = false;
    const Instruction* type = DefinitionOf(type_id);
    // A converted type nests no deeper than the limit; the bound only ends a chain that loops.
    for (int steps = 0; type != nullptr && steps <= kMaxTypeDepth; steps++) {
        switch (type->opcode()) {
            case spv::Op::OpTypePointer:
                type = DefinitionOf(type->GetSingleWordInOperand(1));
                break;
            case spv::Op::OpTypeArray:
            case spv::Op::OpTypeRuntimeArray:
                in_array = true;
                type = DefinitionOf(type->GetSingleWordInOperand(0));
                break;
            case spv::Op::OpTypeImage:
            case spv::Op::OpTypeSampler:
            case spv::Op::OpTypeSampledImage:
                return in_array ? HandleForm::kArrayOfHandles : HandleForm::kHandle;
            default:
                return HandleForm::kNone;
        }
    }
    return HandleForm::kNone;
}

bool ASTParser::ReadArrayLength(uint32_t type_id, const Instruction& def, uint32_t* count) {
    const Instruction* length = DefinitionOf(def.GetSingleWordInOperand(1));
    if (length == nullptr) {
        return Fail() << "internal error: Array length info is invalid", false;
    }
    // The opcode must be exactly OpConstant, since the length is needed as a number during
    // conversion. A specialization constant may get another value when the pipeline is made.
    if (length->opcode() != spv::Op::OpConstant) {
        return Fail() << "Array type " << type_id << " length is a specialization constant", false;
    }
    const auto* constant = constant_mgr_->FindDeclaredConstant(length->result_id());
    const auto* int_constant = constant != nullptr ? constant->AsIntConstant() : nullptr;
    if (int_constant == nullptr) {
        return Fail() << "Array type " << type_id << " length ID " << length->result_id()
                      << " does not name an OpConstant",
               false;
    }
    // Read as 64 bits so that a length from a 64-bit constant is checked, not cut short:
    // 4294967295 is accepted and 4294967296 is refused. The narrowing after these two tests
    // therefore loses nothing.
    const uint64_t value = int_constant->GetZeroExtendedValue();
    if (value == 0) {
        return Fail() << "Array type " << type_id << " has length 0", false;
    }
    if (value > UINT32_MAX) {
        return Fail() << "Array type " << type_id
                      << " has too many elements (more than can fit in 32 bits): " << value,
               false;
    }
    *count = static_cast<uint32_t>(value);
    return true;
}

bool ASTParser::ParseArrayStride(uint32_t id, uint32_t* stride) {
    *stride = 0;
    // The first decoration settles the result: a well-formed ArrayStride is taken, and anything
    // else fails. With no decorations the loop does not run, and the stride stays 0 with success.
    for (const Decoration& decoration : DecorationsOf(id)) {
        if (decoration.size() == 2 && decoration[0] == Word(spv::Decoration::ArrayStride)) {
            // Zero already means that the array has no stride of its own, so an explicit 0 could
            // not be told apart from it.
            if (decoration[1] == 0) {
                return Fail() << "invalid array type ID " << id << ": ArrayStride can't be 0",
                       false;
            }
            *stride = decoration[1];
            return true;
        }
        return Fail() << "invalid array type ID " << id << ": unknown decoration "
                      << (decoration.empty() ? 0 : decoration[0]) << " with " << decoration.size()
                      << " total words",
               false;
    }
    return true;
}

namespace {

/// Whether the syntax-tree type of `type` spells out more than `limit` types, counted as the
/// reader's Build makes them; no more than `limit` + 1 types are walked.
bool SpellsOutMoreThan(const Type* type, uint32_t limit) {
    // With limit 2, an array of arrays of f32 counts outer array 1, inner array 2 and f32 3, so
    // the answer is true. The loop stops as soon as the limit is passed, which keeps the cost
    // small for a deep type.
    uint32_t spelled = 0;
    while (type != nullptr && spelled <= limit) {
        spelled++;
        if (const auto* array = type->As<Array>()) {
            type = array->type;
        } else if (const auto* atomic = type->As<Atomic>()) {
            type = atomic->type;
        } else {
            // Vectors and matrices are named by their shorthands (the reader has only 32-bit
            // scalars); structures and aliases by their names.
            type = nullptr;
        }
    }
    return spelled > limit;
}

}  // namespace

const Type* ASTParser::AliasDecoratedArray(uint32_t id, const Type* array) {
    // A stride or a runtime size is kept, so the array keeps its own declared name.
    const auto* arr = array->As<Array>();
    // A fixed-size array without a stride can be written out in full where it is used and gets no
    // alias. Four f32 with no stride come back unchanged; the same array with stride 16 is
    // aliased, and so is any runtime-sized one.
    if (arr == nullptr || (arr->stride == 0 && arr->size != 0)) {
        return array;
    }
    namer_.ProposeName(id, arr->size == 0 ? "RTArr" : "Arr");
    const std::string name = namer_.GetOrMakeName(id);
    const Symbol symbol = builder_.Symbols().Register(name);
    const Type* alias = types_->Alias(symbol, array);
    // Tested before the syntax tree is built, so a second conversion of the same type creates no
    // unused nodes. The alias type itself is returned either way.
    if (!declared_type_names_.count(symbol.Id())) {
        ast::Type type;
        // A deeply nested element is replaced by the name of an alias. DeclaredType declares that
        // alias during the call, so it enters the module before the one declared below.
        if (SpellsOutMoreThan(arr->type, kMaxSpelledDeclaredTypes)) {
            const ast::Type element = DeclaredType(arr->type);
            type = arr->Build(builder_, &element);
        } else {
            type = arr->Build(builder_);
        }
        DeclareType(symbol, builder_.create<ast::Alias>(Source{}, builder_.Ident(symbol), type));
    }
    return alias;
}

ast::Type ASTParser::DeclaredType(const Type* type) {
    const auto* array = type->As<Array>();
    // Types that are not arrays, and arrays within the limit, are spelled out in place. Only
    // longer nests go on to get an alias.
    if (array == nullptr || !SpellsOutMoreThan(type, kMaxSpelledDeclaredTypes)) {
        return type->Build(builder_);
    }
    // An array that already has an alias is named by it again, so several uses of one deep array
    // share one declaration.
    if (auto known = declared_array_aliases_.find(array); known != declared_array_aliases_.end()) {
        return ast::Type{builder_.Expr(builder_.Ident(known->second))};
    }
    // The element is named by an alias of its own if it is deep too: each alias spells out at
    // most one array and what its element spells.
    const ast::Type element = DeclaredType(array->type);
    const Symbol symbol = builder_.Symbols().Register(namer_.ReserveDerivedName("Arr"));
    declared_array_aliases_.emplace(array, symbol);
    DeclareType(symbol, builder_.create<ast::Alias>(Source{}, builder_.Ident(symbol),
                                                    array->Build(builder_, &element)));
    return ast::Type{builder_.Expr(builder_.Ident(symbol))};
}

// --- Structures and pointers ---------------------------------------------------------------------

/// What the decorations of one structure member make of it.
struct ASTParser::MemberTraits {
    // Filled by ConvertMemberDecorations and read by FromStructType. The attributes go onto the
    // declared member; the two flags decide whether the structure is read-only and whether the
    // member is declared.
    kest::Vector<const ast::Attribute*, 4> attributes;
    bool non_writable = false;
    bool builtin = false;
};

const Type* ASTParser::FromStructType(uint32_t id, int depth) {
    const Instruction* def = DefinitionOf(id);
    // A structure without a debug name still reads as one.
    namer_.ProposeName(id, "S");
    const std::string name = namer_.GetOrMakeName(id);
    const Symbol symbol = builder_.Symbols().Register(name);

    const DecorationList decorations = DecorationsOf(id);
    // One decoration at most is expected, Block or BufferBlock. Repeats of one kind were already
    // merged by DecorationsOf, so a Block given twice still passes.
    if (decorations.size() > 1) {
        return Fail() << "can't handle a struct with more than one decoration: struct " << id
                      << " has " << decorations.size(),
               nullptr;
    }
    if (!decorations.empty()) {
        const Decoration& decoration = decorations.front();
        if (decoration.empty()) {
            return Fail() << "malformed SPIR-V decoration: it's empty", nullptr;
        }
        if (decoration[0] == Word(spv::Decoration::BufferBlock)) {
            // BufferBlock marks a storage buffer kept in the Uniform storage class. The id is
            // recorded while the structure converts, and FromPointerType, which converts the
            // pointee first, then moves the pointer to the storage address space.
            buffer_block_types_.insert(id);
        } else if (decoration[0] != Word(spv::Decoration::Block)) {
            return Fail() << "struct with ID " << id
                          << " has unrecognized decoration: " << decoration[0],
                   nullptr;
        }
    }
    const uint32_t count = def->NumInOperands();
    if (count == 0) {
        // WGSL has no empty structures. Refused as a type, before an entry point's interface
        // could flatten an array of them one element at a time.
        return Fail() << "WGSL does not support empty structures. can't convert type: "
                      << Print(*def),
               nullptr;
    }

    // The reader's members are indexed as the SPIR-V ones are; the declared structure leaves
    // out the builtin members, which the entry point's wrapper handles.
    std::vector<const Type*> members;
    kest::Vector<const ast::StructMember*, 8> ast_members;
    bool all_non_writable = true;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t member_type_id = def->GetSingleWordInOperand(i);
        // The member's type is converted before its decorations are read because a MatrixStride is
        // checked against it. A null type ends the whole structure, with or without a failure.
        const Type* member_type = ConvertTypeAt(member_type_id, PointerForm::kPointer, depth + 1);
        if (member_type == nullptr) {
            return nullptr;
        }
        MemberTraits traits;
        if (!ConvertMemberDecorations(*def, i, member_type, &traits)) {
            return nullptr;
        }
        // Pushed before the builtin test so that indices match SPIR-V. With a builtin at 0 and a
        // colour at 1, `members` has two entries and `ast_members` one, yet the colour is still
        // member 1 and LookupMemberName is asked for index 1.
        members.push_back(member_type);
        if (traits.builtin) {
            // A single builtin member is enough to keep the structure from counting as read-only.
            all_non_writable = false;
            continue;
        }
        all_non_writable &= traits.non_writable;
        ast_members.Push(builder_.Member(Source{},
                                         builder_.Ident(Source{}, namer_.LookupMemberName(id, i)),
                                         DeclaredType(member_type), traits.attributes));
    }
    if (ast_members.IsEmpty()) {
        // A block of builtins only, the per-vertex block among them: its members are reached
        // through the variables they become.
        return nullptr;
    }
    // Reached with at least one declared member, so the flag does not stay true for want of
    // members to test. FromPointerType reads this set to choose between read and read-write
    // access, so it must be filled before the pointer type is made.
    if (all_non_writable) {
        read_only_structs_.insert(symbol.Id());
    }
    const Type* result = types_->Struct(symbol, members);
    if (!declared_type_names_.count(symbol.Id())) {
        // Recorded together with the first declaration, so that StructIdOf can lead from the WGSL
        // name back to the SPIR-V structure.
        struct_ids_by_symbol_[symbol.Id()] = id;
        DeclareType(symbol, builder_.Struct(Source{}, builder_.Ident(symbol), ast_members));
    }
    return result;
}

bool ASTParser::ConvertMemberDecorations(const Instruction& def,
                                         uint32_t member,
                                         const Type* member_type,
                                         MemberTraits* traits) {
    const uint32_t id = def.result_id();
    const DecorationList decorations = MemberDecorationsOf(id, member);
    // A pass of its own because BuiltIn may come after other decorations of the member. If they
    // were handled in list order, one that the second pass does not accept would fail before the
    // member was known to be a builtin. It also refuses empty decorations, so the second pass can
    // read decoration[0].
    for (const Decoration& decoration : decorations) {
        if (decoration.empty()) {
            return Fail() << "malformed SPIR-V decoration: it's empty", false;
        }
        if (decoration[0] == Word(spv::Decoration::BuiltIn) &&
            !RecordMemberBuiltin(def, member, decoration, traits)) {
            return false;
        }
    }
    if (traits->builtin) {
        // A builtin member has no member of the declared structure: the rest of what its
        // decorations say (the invariance of gl_Position, for one) has nowhere to go.
        return true;
    }
    for (const Decoration& decoration : decorations) {
        switch (decoration[0]) {
            case Word(spv::Decoration::NonWritable):
                traits->non_writable = true;
                break;
            case Word(spv::Decoration::RowMajor):
                return Fail() << "WGSL does not support row-major matrices: can't translate "
                                 "member "
                              << member << " of " << Print(def),
                       false;
            // Accepted without effect on the declared member. They are listed by name so that the
            // default case can refuse whatever is not known.
            case Word(spv::Decoration::ColMajor):
            case Word(spv::Decoration::NonReadable):
            case Word(spv::Decoration::RelaxedPrecision):
            case Word(spv::Decoration::NoPerspective):
            case Word(spv::Decoration::Flat):
            case Word(spv::Decoration::Centroid):
            case Word(spv::Decoration::Sample):
            case Word(spv::Decoration::Location):
                break;
            case Word(spv::Decoration::MatrixStride):
                if (!ConvertMatrixStride(def, member, decoration, member_type, traits)) {
                    return false;
                }
                break;
            case Word(spv::Decoration::Offset):
                if (decoration.size() != 2) {
                    return Fail() << "malformed Offset decoration: expected 1 literal "
                                     "operand, has "
                                  << decoration.size() - 1 << ": member " << member << " of "
                                  << Print(def),
                           false;
                }
                // The offset is widened from an unsigned word to 64 bits, so one above 2147483647
                // does not turn negative in the literal.
                traits->attributes.Push(builder_.create<ast::StructMemberOffsetAttribute>(
                    Source{}, builder_.Literal(Source{}, int64_t{decoration[1]},
                                               ast::IntLiteralExpression::Suffix::kNone)));
                break;
            default:
                return Fail() << "unhandled member decoration: " << decoration[0] << " on member "
                              << member << " of " << Print(def),
                       false;
        }
    }
    return true;
}

bool ASTParser::RecordMemberBuiltin(const Instruction& def,
                                    uint32_t member,
                                    const Decoration& decoration,
                                    MemberTraits* traits) {
    // Set before the operand is looked at, so a BuiltIn decoration makes the member a builtin even
    // when it names none.
    traits->builtin = true;
    if (decoration.size() > 1) {
        if (decoration[1] == Word(spv::BuiltIn::Position)) {
            // The counter rises with each write to position_builtin_, which tells ConvertTypeAt
            // not to cache the structure or any type that was converting it. New writes to that
            // record need the same step.
            per_vertex_steps_++;
            position_builtin_.per_vertex_struct_id = def.result_id();
            position_builtin_.position_member = member;
            position_builtin_.position_type_id = def.GetSingleWordInOperand(member);
        } else if (decoration[1] == Word(spv::BuiltIn::PointSize)) {
            per_vertex_steps_++;
            // Only the member index is kept for the point size; the structure's id and the type of
            // its position come from the Position member. Clip and cull distances pass without
            // being recorded, and other builtins fail.
            position_builtin_.point_size_member = member;
        } else if (decoration[1] != Word(spv::BuiltIn::ClipDistance) &&
                   decoration[1] != Word(spv::BuiltIn::CullDistance)) {
            return Fail() << "unrecognized builtin " << decoration[1], false;
        }
    }
    return true;
}

bool ASTParser::ConvertMatrixStride(const Instruction& def,
                                    uint32_t member,
                                    const Decoration& decoration,
                                    const Type* member_type,
                                    MemberTraits* traits) {
    if (decoration.size() != 2) {
        return Fail() << "malformed MatrixStride decoration: expected 1 literal "
                         "operand, has "
                      << decoration.size() - 1 << ": member " << member << " of " << Print(def),
               false;
    }
    // Arrays with a stride arrive wrapped in an alias, so aliases are removed at each level on the
    // way to the matrix. In an array of arrays of matrices, both arrays are peeled off and
    // in_array is set.
    const Type* inner = member_type->UnwrapAlias();
    bool in_array = false;
    for (int steps = 0; steps < kMaxTypeDepth && inner->Is<Array>(); steps++) {
        inner = inner->As<Array>()->type->UnwrapAlias();
        in_array = true;
    }
    const auto* matrix = inner->As<Matrix>();
    if (matrix == nullptr) {
        return Fail() << "MatrixStride cannot be applied to type "
                      << "<no-type-info>",
               false;
    }
    // The distance between columns in WGSL's own layout with 32-bit components: 8 bytes for two
    // rows, and 16 for three or four, since a column of three is aligned like one of four.
    const uint32_t natural = matrix->rows == 2 ? 8 : 16;
    if (decoration[1] != natural && in_array) {
        return Fail() << "custom matrix strides not currently supported on array "
                         "of matrices",
               false;
    }
    // A stride equal to the natural one needs no attribute. For a matrix of two rows, 8 passes
    // silently and 16 is written out; a matrix of three rows with 16 needs nothing. Custom strides
    // inside arrays were refused just above.
    if (decoration[1] != natural) {
        // The lowering turns the member into an array of columns.
        traits->attributes.Push(builder_.Stride(Source{}, decoration[1]));
        traits->attributes.Push(builder_.create<ast::DisableValidationAttribute>(
            Source{}, ast::ValidationKind::kIgnoreStride));
    }
    return true;
}

const Type* ASTParser::FromPointerType(uint32_t id, PointerForm ptr_as, int depth) {
    const Instruction* def = DefinitionOf(id);
    const uint32_t storage_class = def->GetSingleWordInOperand(0);
    const uint32_t pointee_id = def->GetSingleWordInOperand(1);
    // Zero means that no per-vertex structure has been met yet, so it must not be compared with
    // the pointee. A pointer to the known structure is recorded and gives null without a failure,
    // as it gets no type of its own.
    if (position_builtin_.per_vertex_struct_id != 0 &&
        pointee_id == position_builtin_.per_vertex_struct_id) {
        per_vertex_steps_++;
        position_builtin_.struct_pointer_type_id = id;
        position_builtin_.storage_class = Word(spv::StorageClass::Private);
        return nullptr;
    }
    const Type* pointee = ConvertTypeAt(pointee_id, PointerForm::kPointer, depth + 1);
    if (pointee == nullptr) {
        // Converting the pointee may itself have discovered the per-vertex structure, after the
        // test above had run. A null pointee is then expected, and the pointer is recorded the
        // same way. Any other null pointee is reported as a failure.
        if (success_ && position_builtin_.per_vertex_struct_id == pointee_id) {
            per_vertex_steps_++;
            position_builtin_.struct_pointer_type_id = id;
            position_builtin_.storage_class = Word(spv::StorageClass::Private);
            return nullptr;
        }
        return Fail() << "SPIR-V pointer type with ID " << id << " has invalid pointee type "
                      << pointee_id,
               nullptr;
    }
    auto address_space = enum_converter_.ToAddressSpace(storage_class);
    if (!success_) {
        return nullptr;
    }
    // The pointee's conversion above has filled buffer_block_types_, so this lookup must not move
    // before it. The pointer's own id joins the set as well.
    if (address_space == core::AddressSpace::kUniform && buffer_block_types_.count(pointee_id)) {
        address_space = core::AddressSpace::kStorage;
        buffer_block_types_.insert(id);
    }
    // WGSL has no address spaces for shader inputs and outputs, so these pointers become private
    // ones.
    if (address_space == core::AddressSpace::kIn || address_space == core::AddressSpace::kOut) {
        address_space = core::AddressSpace::kPrivate;
    }
    core::Access access = core::Access::kUndefined;
    if (address_space == core::AddressSpace::kStorage) {
        // Access is given for storage alone and stays undefined elsewhere. It is read only when
        // the pointee is a structure whose members are all NonWritable; a pointee that is not a
        // structure gets read-write.
        const auto* str = pointee->UnwrapAlias()->As<Struct>();
        access =
            (str && IsReadOnlyStruct(str->name)) ? core::Access::kRead : core::Access::kReadWrite;
    }
    if (ptr_as == PointerForm::kReference) {
        return types_->Reference(address_space, pointee, access);
    }
    return types_->Pointer(address_space, pointee, access);
}

uint32_t ASTParser::StructIdOf(Symbol symbol) const {
    auto it = struct_ids_by_symbol_.find(symbol.Id());
    // Zero is not a valid SPIR-V id, so it can stand for a symbol that names no declared
    // structure.
    return it != struct_ids_by_symbol_.end() ? it->second : 0;
}

// --- Module types --------------------------------------------------------------------------------

bool ASTParser::ConvertModuleTypes() {
    // Every buffer variable is looked at, so that one read reports all the arrays of buffers.
    for (const Instruction& inst : ir_module_->types_values()) {
        if (inst.opcode() != spv::Op::OpVariable) {
            continue;
        }
        const uint32_t storage_class = inst.GetSingleWordInOperand(0);
        if (storage_class != Word(spv::StorageClass::Uniform) &&
            storage_class != Word(spv::StorageClass::StorageBuffer)) {
            continue;
        }
        const Instruction* ptr = DefinitionOf(inst.type_id());
        if (ptr == nullptr || ptr->opcode() != spv::Op::OpTypePointer) {
            return Fail() << "OpVariable type expected to be a pointer: " << Print(inst), false;
        }
        const uint32_t pointee_id = ptr->GetSingleWordInOperand(1);
        const Instruction* pointee = DefinitionOf(pointee_id);
        // Both buffer storage classes must point straight at a structure. Anything else fails, but
        // the loop goes on to the next variable, and success_ is tested after it. A variable whose
        // type is no pointer returns at once instead.
        if (pointee != nullptr && pointee->opcode() == spv::Op::OpTypeStruct) {
            buffer_struct_types_.insert(pointee_id);
        } else {
            // Vulkan binds one buffer per element, where a WGSL array would be one buffer.
            Fail() << "WGSL does not support arrays of buffers: " << Print(inst);
        }
    }
    if (!success_) {
        return false;
    }
    for (const Instruction& inst : ir_module_->types_values()) {
        if (!success_) {
            return false;
        }
        // OpTypeForwardPointer only announces a pointer type that is declared later and has no
        // result id to convert.
        if (spvOpcodeGeneratesType(static_cast<spv::Op>(inst.opcode())) &&
            inst.opcode() != spv::Op::OpTypeForwardPointer) {
            // The result is not checked because null may be a proper answer, as for a function
            // type or a per-vertex block. A real failure shows in success_, which is tested on
            // each round.
            ConvertType(inst.result_id());
        }
    }
    return success_;
}

bool ASTParser::RejectNonVariablePointers() {
    for (const Instruction& inst : ir_module_->types_values()) {
        // Type declarations have no result type and are passed over, and variables are the one
        // kind of module-scope pointer that is allowed. Whatever else has a pointer type fails,
        // with a message that depends on the opcode.
        if (inst.type_id() == 0 || inst.opcode() == spv::Op::OpVariable) {
            continue;
        }
        const Instruction* type = DefinitionOf(inst.type_id());
        if (type == nullptr || type->opcode() != spv::Op::OpTypePointer) {
            continue;
        }
        switch (inst.opcode()) {
            case spv::Op::OpConstantNull:
                return Fail() << "null pointer is not valid: " << Print(inst), false;
            case spv::Op::OpUndef:
                return Fail() << "undef pointer is not valid: " << Print(inst), false;
            default:
                return Fail() << "module-scope pointer is not valid: " << Print(inst), false;
        }
    }
    return success_;
}

}  // namespace kest::spirv::reader::ast_parser
