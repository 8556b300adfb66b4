// The validator's diagnostics, type predicates and the checks of single types.
#include "kest/lang/wgsl/resolver/validator.h"

#include <string>
#include <utility>

#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/lang/wgsl/sem/array_count.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/loop_statement.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/while_statement.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::resolver {

// Implements the resolver's basic checks: predicates that classify types, a search through
// enclosing statements, and methods that validate one type, conversion, initializer or constructor
// call. The checking methods share one contract: true means the construct passed and false means
// it was rejected, normally after an error naming the source was added, and they stop at the first
// problem found. Predicates such as IsPlain and IsFixedFootprint report nothing and leave the
// message to callers like ArrayElementType. The recursive predicates memoise their answers in
// member tables, even though they are const methods. Type names and expression types come from the
// semantic helper, so an expression must be resolved before it is checked here.
Validator::Validator(ProgramBuilder* builder,
                     SemHelper& sem,
                     const EnabledExtensions& enabled_extensions,
                     const AtomicSources& atomic_sources,
                     CheckedLayouts& checked_layouts)
    : symbols_(builder->Symbols()),
      diagnostics_(builder->Diagnostics()),
      sem_(sem),
      enabled_extensions_(enabled_extensions),
      atomic_sources_(atomic_sources),
      checked_layouts_(checked_layouts) {
    // These starting severities decide what AddDiagnostic returns while they are in force: a
    // derivative uniformity finding counts as a failure, an unreachable code finding is reported
    // but lets validation go on.
    diagnostic_filters_.Set(CoreDiagnosticRule::kDerivativeUniformity, DiagnosticSeverity::kError);
    diagnostic_filters_.Set(BrisalinDiagnosticRule::kUnreachableCode, DiagnosticSeverity::kWarning);
}

Validator::~Validator() = default;

// Errors added here bypass the diagnostic filters and so cannot be turned off by a rule. Nothing
// is returned, so each caller has to return false itself after the call.
void Validator::AddError(std::string_view message, const Source& source) const {
    diagnostics_.AddError(diag::System::Resolver, message, source);
}

void Validator::AddWarning(std::string_view message, const Source& source) const {
    diagnostics_.AddWarning(diag::System::Resolver, message, source);
}

void Validator::AddNote(std::string_view message, const Source& source) const {
    diagnostics_.AddNote(diag::System::Resolver, message, source);
}

// Reports a finding whose severity depends on the filter set for its rule. The result says whether
// validation may continue, not whether something was reported: a rule at warning level adds a
// diagnostic and returns true, while the same finding at error level adds it and returns false.
bool Validator::AddDiagnostic(DiagnosticRule rule,
                              std::string_view message,
                              const Source& source) const {
    const DiagnosticSeverity severity = diagnostic_filters_.Get(rule);
    // A rule that is off must leave before the diagnostic is built, so that nothing reaches the
    // list and the caller carries on as if the check had passed.
    if (severity == DiagnosticSeverity::kOff) {
        return true;
    }
    diag::Diagnostic diagnostic;
    diagnostic.severity = ToSeverity(severity);
    diagnostic.system = diag::System::Resolver;
    diagnostic.source = source;
    diagnostic.message = message;
    diagnostics_.Add(std::move(diagnostic));
    return severity != DiagnosticSeverity::kError;
}

// Looks at the outermost type only. An array or structure passes whatever it contains; limits on
// the contents are enforced separately, for example by ArrayElementType.
bool Validator::IsPlain(const core::type::Type* type) const {
    return type->IsAnyOf<core::type::Scalar, core::type::Atomic, core::type::Vector,
                         core::type::Matrix, core::type::Array, core::type::Struct>();
}

bool Validator::IsStorable(const core::type::Type* type) const {
    return IsPlain(type) || type->IsAnyOf<core::type::Texture, core::type::Sampler>();
}

// Recurses through composite types until it reaches a numeric leaf. Only i32, u32, f32 and f16 are
// accepted as leaves, so bool falls through to the final false and makes any vector, array or
// structure holding it fail as well.
bool Validator::IsHostShareable(const core::type::Type* type) const {
    if (type->IsAnyOf<core::type::I32, core::type::U32, core::type::F32, core::type::F16>()) {
        return true;
    }
    if (auto* vector = type->As<core::type::Vector>()) {
        return IsHostShareable(vector->ElementType());
    }
    if (auto* matrix = type->As<core::type::Matrix>()) {
        return IsHostShareable(matrix->ElementType());
    }
    if (auto* array = type->As<core::type::Array>()) {
        return IsHostShareable(array->ElementType());
    }
    if (auto* atomic = type->As<core::type::Atomic>()) {
        return IsHostShareable(atomic->ElementType());
    }
    if (auto* structure = type->As<core::type::Struct>()) {
        // The condition tests whether an entry exists, not what it holds, so a remembered false is
        // returned just like a remembered true.
        if (auto known = host_shareable_structs_.Get(structure)) {
            return *known;
        }
        // A structure passes only if every member does. With members f32, bool and u32 the loop
        // clears the flag at bool, skips u32, and false is stored for later queries.
        bool shareable = true;
        for (auto* member : structure->Members()) {
            if (!IsHostShareable(member->Type())) {
                shareable = false;
                break;
            }
        }
        host_shareable_structs_.Add(structure, shareable);
        return shareable;
    }
    return false;
}

// Tells whether a type is free of runtime-sized arrays at any depth. Arrays with an override count
// pass, since only a runtime count is refused, which is why ArrayElementType needs a further test
// for them.
bool Validator::IsFixedFootprint(const core::type::Type* type) const {
    if (type->IsAnyOf<core::type::Vector, core::type::Matrix, core::type::Atomic>()) {
        return true;
    }
    if (auto* array = type->As<core::type::Array>()) {
        // The count is tested before the element type because a runtime-sized array fails no
        // matter what it holds. No table entry is needed for so cheap an answer.
        if (array->Count()->Is<core::type::RuntimeArrayCount>()) {
            return false;
        }
        // Arrays and structures share this one table, keyed by type pointer.
        if (auto known = fixed_footprint_.Get(array)) {
            return *known;
        }
        const bool fixed = IsFixedFootprint(array->ElementType());
        fixed_footprint_.Add(array, fixed);
        return fixed;
    }
    if (auto* structure = type->As<core::type::Struct>()) {
        if (auto known = fixed_footprint_.Get(structure)) {
            return *known;
        }
        // For a structure with a u32 member followed by an array<f32> member, the first passes and
        // the second fails, so the structure is recorded as not fixed and cannot be an array
        // element.
        bool fixed = true;
        for (auto* member : structure->Members()) {
            if (!IsFixedFootprint(member->Type())) {
                fixed = false;
                break;
            }
        }
        fixed_footprint_.Add(structure, fixed);
        return fixed;
    }
    return type->Is<core::type::Scalar>();
}

// An attribute disables only the kind of validation it names. Attributes of other sorts and other
// kinds are passed over, and an empty list gives false, so validation is on by default.
bool Validator::IsValidationDisabled(VectorRef<const ast::Attribute*> attributes,
                                     ast::ValidationKind kind) const {
    for (auto* attribute : attributes) {
        if (auto* disable = attribute->As<ast::DisableValidationAttribute>()) {
            if (disable->validation == kind) {
                return true;
            }
        }
    }
    return false;
}

bool Validator::IsValidationEnabled(VectorRef<const ast::Attribute*> attributes,
                                    ast::ValidationKind kind) const {
    return !IsValidationDisabled(attributes, kind);
}

// Walks outwards from a statement to the nearest continuing construct that encloses it and returns
// its AST node, or null if there is none. With stop_at_loop set, the walk ends at the innermost
// loop, so a statement in a loop's body is not credited with the continuing part of an outer loop.
const ast::Statement* Validator::ClosestContinuing(bool stop_at_loop,
                                                   const sem::Statement* statement) const {
    for (const sem::Statement* current = statement; current != nullptr;) {
        // A continuing block is nested inside its loop, so a walk starting in the block meets the
        // block first and returns it. Reaching the loop itself means the start was elsewhere in
        // the loop.
        if (stop_at_loop && current->Is<sem::LoopStatement>()) {
            return nullptr;
        }
        if (current->Is<sem::LoopContinuingBlockStatement>()) {
            return current->Declaration()->As<ast::Statement>();
        }
        const sem::Statement* parent = current->Parent();
        if (parent == nullptr) {
            return nullptr;
        }
        // A for loop's continuing part is a plain statement with no semantic type of its own. It
        // can only be recognised from the child's side, by comparing the child's declaration with
        // the one the loop records, so the test has to run before the walk moves up to the parent.
        if (auto* for_loop = parent->As<sem::ForLoopStatement>()) {
            const ast::Statement* continuing = for_loop->Declaration()->continuing;
            // The continuing part of a for loop may be omitted, in which case the pointer is null
            // and nothing can match it.
            if (continuing != nullptr && continuing == current->Declaration()) {
                return continuing;
            }
            if (stop_at_loop) {
                return nullptr;
            }
        }
        // A while loop has no continuing part, so there is nothing to compare; it serves only as a
        // boundary.
        if (stop_at_loop && parent->Is<sem::WhileStatement>()) {
            return nullptr;
        }
        current = parent;
    }
    return nullptr;
}

// The error is placed on the first template argument rather than on the whole identifier, so the
// identifier must carry at least one argument when the check fails.
bool Validator::Atomic(const ast::TemplatedIdentifier* identifier,
                       const core::type::Atomic* atomic) const {
    if (!atomic->ElementType()->IsAnyOf<core::type::I32, core::type::U32>()) {
        AddError("atomic only supports i32 or u32 types", identifier->arguments[0]->source);
        return false;
    }
    return true;
}

// Checks the pointer's own template arguments first, then hands the store type, access and address
// space to TypeInAddressSpace, whose result becomes the answer.
bool Validator::Pointer(const ast::TemplatedIdentifier* identifier,
                        const core::type::Pointer* pointer) const {
    if (pointer->AddressSpace() == core::AddressSpace::kUndefined) {
        AddError("ptr missing address space", identifier->source);
        return false;
    }
    // A third template argument is the access mode. ptr<storage, T, read_write> has three and
    // passes, ptr<function, i32> has two and passes, but ptr<function, i32, read> is rejected
    // here.
    if (identifier->arguments.Length() > 2 &&
        pointer->AddressSpace() != core::AddressSpace::kStorage) {
        AddError("only pointers in <storage> address space may specify an access mode",
                 identifier->source);
        return false;
    }
    return TypeInAddressSpace(pointer->StoreType(), pointer->Access(), pointer->AddressSpace(),
                              VectorRef<const ast::Attribute*>{}, identifier->source);
}

// Checks access, then dimension, then texel format, and reports only the first that fails. Write
// access needs no extension; read and read-write both need the same one but have separate
// messages.
bool Validator::StorageTexture(const core::type::StorageTexture* texture,
                               const Source& source) const {
    switch (texture->Access()) {
        case core::Access::kUndefined:
            AddError("storage texture missing access control", source);
            return false;
        case core::Access::kReadWrite:
            if (!IsEnabled(Extension::kBrisalinExperimentalReadWriteStorageTexture)) {
                AddError(
                    "read-write storage textures require the "
                    "brisalin_experimental_read_write_storage_texture extension to be enabled",
                    source);
                return false;
            }
            break;
        case core::Access::kRead:
            if (!IsEnabled(Extension::kBrisalinExperimentalReadWriteStorageTexture)) {
                AddError(
                    "read-only storage textures require the "
                    "brisalin_experimental_read_write_storage_texture extension to be enabled",
                    source);
                return false;
            }
            break;
        case core::Access::kWrite:
            break;
    }
    if (texture->Dim() == core::type::TextureDimension::kCube ||
        texture->Dim() == core::type::TextureDimension::kCubeArray) {
        AddError("cube dimensions for storage textures are not supported", source);
        return false;
    }
    if (texture->TexelFormat() == core::TexelFormat::kUndefined) {
        AddError(
            "image format must be one of the texel formats specified for storage textues in "
            "https://gpuweb.github.io/gpuweb/wgsl/#texel-formats",
            source);
        return false;
    }
    return true;
}

namespace {

/// The sample types that sampled and multisampled textures accept.
bool IsTextureSampleType(const core::type::Type* type) {
    // References are unwrapped first, so a reference to f32 counts as f32. Other scalars, such as
    // f16 and bool, are refused.
    return type->UnwrapRef()->IsAnyOf<core::type::F32, core::type::I32, core::type::U32>();
}

}  // namespace

bool Validator::SampledTexture(const core::type::SampledTexture* texture,
                               const Source& source) const {
    if (!IsTextureSampleType(texture->SampledType())) {
        AddError("texture_2d<type>: type must be f32, i32 or u32", source);
        return false;
    }
    return true;
}

// The dimension is checked before the sample type, so a texture wrong in both respects gets only
// the dimension error.
bool Validator::MultisampledTexture(const core::type::MultisampledTexture* texture,
                                    const Source& source) const {
    if (texture->Dim() != core::type::TextureDimension::k2d) {
        AddError("only 2d multisampled textures are supported", source);
        return false;
    }
    if (!IsTextureSampleType(texture->SampledType())) {
        AddError("texture_multisampled_2d<type>: type must be f32, i32 or u32", source);
        return false;
    }
    return true;
}

// Only checks that an implicit conversion exists; it does not convert anything.
bool Validator::Materialize(const core::type::Type* to,
                            const core::type::Type* from,
                            const ast::NodeSource& source) const {
    // This method takes the target type first, while ConversionRank takes the source type first.
    // The order matters because conversion is one-way: an abstract integer converts to i32, but
    // i32 does not convert back.
    if (core::type::Type::ConversionRank(from, to) == core::type::kNoConversion) {
        AddError("cannot convert value of type '" + sem_.TypeName(from) + "' to type '" +
                     sem_.TypeName(to) + "'",
                 source);
        return false;
    }
    return true;
}

// Demands the exact store type and considers no conversions, so any implicit conversion must
// already be reflected in the initializer's type. An i32 value for an f32 variable is an error.
bool Validator::VariableInitializer(const ast::Variable* declaration,
                                    const core::type::Type* store_type,
                                    const sem::ValueExpression* initializer) const {
    // Initializing from a reference reads the value behind it, so the reference is removed before
    // comparing. Without this, copying one variable into another of the same type would be
    // rejected.
    const core::type::Type* value_type = initializer->Type()->UnwrapRef();
    if (value_type != store_type) {
        AddError(std::string("cannot initialize ") + declaration->Kind() + " of type '" +
                     sem_.TypeName(store_type) + "' with value of type '" +
                     sem_.TypeName(value_type) + "'",
                 declaration->source);
        return false;
    }
    return true;
}

bool Validator::VectorElementType(const core::type::Type* element, const Source& source) const {
    if (!element->Is<core::type::Scalar>()) {
        AddError("vector element type must be 'bool', 'f32', 'f16', 'i32' or 'u32'", source);
        return false;
    }
    return true;
}

// Stricter than the rule for vectors: bool, i32 and u32 are valid vector elements but fail here.
bool Validator::MatrixElementType(const core::type::Type* element, const Source& source) const {
    if (!element->IsFloatScalar()) {
        AddError("matrix element type must be 'f32' or 'f16'", source);
        return false;
    }
    return true;
}

// Validates what the array holds, not the array's own count. The order runs from general to
// specific, so a sampler element gets the message about element types and never reaches the
// footprint test.
bool Validator::ArrayElementType(const core::type::Array* array,
                                 const Source& element_source) const {
    const core::type::Type* element = array->ElementType();
    if (!IsPlain(element)) {
        AddError(sem_.TypeName(element) + " cannot be used as an element type of an array",
                 element_source);
        return false;
    }
    if (!IsFixedFootprint(element)) {
        AddError("an array element type cannot contain a runtime-sized array", element_source);
        return false;
    }
    // Nested arrays sized by an override pass both tests above, so they have to be refused
    // separately.
    if (IsArrayWithOverrideCount(element)) {
        ArrayWithOverrideCountError(element_source);
        return false;
    }
    return true;
}

// Element size and alignment are in the same unit as the stride. For an element of size 12 and
// alignment 16, a stride of 12 is below the alignment, 24 leaves a remainder of 8, and 16 or 32 is
// accepted.
bool Validator::ArrayStrideAttribute(const ast::StrideAttribute* attribute,
                                     uint32_t element_size,
                                     uint32_t element_align) const {
    const uint32_t stride = attribute->stride;
    // The test for zero alignment must stay ahead of the remainder, because short-circuit
    // evaluation is what prevents a division by zero.
    const bool is_valid = stride >= element_size && stride >= element_align && element_align != 0 &&
                          stride % element_align == 0;
    if (!is_valid) {
        AddError(
            "arrays decorated with the stride attribute must have a stride that is at least the "
            "size of the element type, and be a multiple of the element type's alignment value",
            attribute->source);
        return false;
    }
    return true;
}

bool Validator::Alias(const ast::Alias*) const {
    return true;
}

// Accepts either no arguments or exactly one per member, each of the member's exact type. Unlike
// ArrayConstructor, it does not consult conversion ranks.
bool Validator::StructureConstructor(const ast::CallExpression* call,
                                     const core::type::Struct* structure) const {
    if (!structure->IsConstructible()) {
        AddError("structure constructor has non-constructible type", call->source);
        return false;
    }
    // An empty call builds the zero value and is valid for any constructible structure, so this
    // exit must come after the constructibility test and before the count comparison.
    if (call->args.IsEmpty()) {
        return true;
    }
    const size_t member_count = structure->Members().Length();
    const size_t argument_count = call->args.Length();
    // The loop below indexes the arguments by member position, so the counts must be equal before
    // it runs; with fewer arguments it would read past the end.
    if (argument_count != member_count) {
        AddError(std::string("structure constructor has too ") +
                     (argument_count < member_count ? "few" : "many") + " inputs: expected " +
                     std::to_string(member_count) + ", found " + std::to_string(argument_count),
                 call->source);
        return false;
    }
    for (auto* member : structure->Members()) {
        const ast::Expression* argument = call->args[member->Index()];
        const core::type::Type* argument_type = sem_.TypeOf(argument);
        // When an argument has no type, the call is rejected without a new error being added here.
        if (argument_type == nullptr) {
            return false;
        }
        // Arguments may be references to variables, while member types are value types, so the
        // reference is stripped before the pointers are compared.
        argument_type = argument_type->UnwrapRef();
        if (argument_type != member->Type()) {
            AddError("type in structure constructor does not match struct member type: expected '" +
                         sem_.TypeName(member->Type()) + "', found '" +
                         sem_.TypeName(argument_type) + "'",
                     argument->source);
            return false;
        }
    }
    return true;
}

// Arguments are checked before the array's count, so a call with both a bad argument and a
// runtime-sized array reports the argument. The count is then narrowed kind by kind until only a
// constant one is left to compare with the number of arguments.
bool Validator::ArrayConstructor(const ast::CallExpression* call,
                                 const core::type::Array* array) const {
    const core::type::Type* element = array->ElementType();
    for (auto* argument : call->args) {
        const core::type::Type* argument_type = sem_.TypeOf(argument);
        if (argument_type == nullptr) {
            return false;
        }
        argument_type = argument_type->UnwrapRef();
        // A conversion is enough here: an abstract integer argument is accepted for an array of
        // f32, whereas an i32 argument is not.
        if (core::type::Type::ConversionRank(argument_type, element) == core::type::kNoConversion) {
            AddError("'" + sem_.TypeName(argument_type) +
                         "' cannot be used to construct an array of '" + sem_.TypeName(element) +
                         "'",
                     argument->source);
            return false;
        }
    }
    const core::type::ArrayCount* count = array->Count();
    if (count->Is<core::type::RuntimeArrayCount>()) {
        AddError("cannot construct a runtime-sized array", call->source);
        return false;
    }
    // The value of an override is not fixed while the shader is being resolved, so the number of
    // elements could not be compared with the arguments.
    if (count->IsAnyOf<sem::NamedOverrideArrayCount, sem::UnnamedOverrideArrayCount>()) {
        AddError("cannot construct an array that has an override-expression count", call->source);
        return false;
    }
    if (!element->IsConstructible()) {
        AddError("array constructor has non-constructible element type", call->source);
        return false;
    }
    auto* constant_count = count->As<core::type::ConstantArrayCount>();
    // Runtime and override counts have returned by now, so any other kind than a constant is an
    // internal error of the compiler, not a mistake in the shader.
    if (constant_count == nullptr) {
        KEST_ICE << "Invalid ArrayCount found";
        return false;
    }
    const size_t argument_count = call->args.Length();
    const size_t element_count = constant_count->value;
    // No arguments means the zero value, whatever the length. Otherwise the numbers must agree:
    // for array<i32, 4>, zero or four arguments pass, and three give "too few elements: expected
    // 4, found 3".
    if (argument_count == 0 || argument_count == element_count) {
        return true;
    }
    AddError(std::string("array constructor has too ") +
                 (argument_count < element_count ? "few" : "many") + " elements: expected " +
                 std::to_string(element_count) + ", found " + std::to_string(argument_count),
             call->source);
    return false;
}

}  // namespace kest::wgsl::resolver
