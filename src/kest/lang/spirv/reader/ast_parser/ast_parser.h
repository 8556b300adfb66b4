// ASTParser: one SPIR-V module read into the syntax tree of a program builder.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/enum_converter.h"
#include "kest/lang/spirv/reader/ast_parser/fail_stream.h"
#include "kest/lang/spirv/reader/ast_parser/namer.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "kest/lang/spirv/reader/ast_parser/type.h"
#include "kest/lang/spirv/reader/ast_parser/usage.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/text/string_stream.h"

namespace spvtools::opt {
class IRContext;
class Module;
class Function;
class Instruction;
namespace analysis {
class ConstantManager;
class TypeManager;
class DecorationManager;
class Constant;
}  // namespace analysis
}  // namespace spvtools::opt

namespace kest::ast {
class Expression;
class Attribute;
class Variable;
class Override;
}  // namespace kest::ast

namespace kest::spirv::reader::ast_parser {

/// A reader type with the expression that computes a value of it.
struct TypedExpression {
    const Type* type = nullptr;
    const ast::Expression* expr = nullptr;
    explicit operator bool() const { return type != nullptr && expr != nullptr; }
};

/// A decoration: its kind followed by its literal operands.
using Decoration = std::vector<uint32_t>;
using DecorationList = std::vector<Decoration>;

/// The attributes of a declaration, and whether they hold the sample-mask builtin.
struct DecorationAttributes {
    kest::Vector<const ast::Attribute*, 8> list;
    bool sample_mask = false;
    void Add(const DecorationAttributes& other);
    void Add(ProgramBuilder& b, const Source& source, core::BuiltinValue builtin);
};

/// One entry point of the module.
struct EntryPointRecord {
    std::string name;
    ast::PipelineStage stage = ast::PipelineStage::kNone;
    bool first_for_function = true;
    std::string inner_implementation_name;
    std::vector<uint32_t> inputs;
    std::vector<uint32_t> outputs;
    std::array<uint32_t, 3> workgroup_size = {0, 0, 0};
};

/// The struct whose member is the Position builtin (gl_PerVertex), which becomes a plain
/// position variable.
struct PositionBuiltinInfo {
    uint32_t per_vertex_struct_id = 0;
    uint32_t position_member = 0;
    uint32_t point_size_member = 0;
    uint32_t position_type_id = 0;
    uint32_t struct_pointer_type_id = 0;
    uint32_t storage_class = Word(spv::StorageClass::Output);
    uint32_t position_pointer_type_id = 0;
    uint32_t per_vertex_variable_id = 0;
    uint32_t per_vertex_initializer_id = 0;
};

struct WorkgroupSizeBuiltinInfo {
    uint32_t builtin_constant_id = 0;
    uint32_t vector_type_id = 0;
    uint32_t component_type_id = 0;
    uint32_t x_constant_id = 0;
    uint32_t y_constant_id = 0;
    uint32_t z_constant_id = 0;
    uint32_t x_value = 0;
    uint32_t y_value = 0;
    uint32_t z_value = 0;
};

/// A module-scope variable as declared.
struct ModuleVariable {
    const ast::Variable* var = nullptr;
    core::AddressSpace address_space = core::AddressSpace::kUndefined;
    core::Access access = core::Access::kUndefined;
};

enum class PointerForm { kPointer, kReference };

class ASTParser {
  public:
    explicit ASTParser(const std::vector<uint32_t>& words);
    ~ASTParser();
    ASTParser(const ASTParser&) = delete;
    ASTParser& operator=(const ASTParser&) = delete;

    /// Validates, builds the internal module and translates it; false on failure.
    bool Parse();
    /// The two steps of `Parse` after validation, apart so that tests can give the parser
    /// modules that validation would refuse before the parser's own checks see them.
    bool BuildSpirvModule();
    bool TranslateModule();

    ProgramBuilder& builder() { return builder_; }
    TypeManager& types() { return *types_; }
    Namer& namer() { return namer_; }
    EnumConverter& enum_converter() { return enum_converter_; }
    FailStream& fail_stream() { return fail_stream_; }
    FailStream& Fail() { return fail_stream_.Fail(); }
    bool success() const { return success_; }
    std::string error() const { return errors_.str(); }

    spvtools::opt::Module* ir_module() { return ir_module_; }
    spvtools::opt::analysis::ConstantManager* constants() { return constant_mgr_; }
    spvtools::opt::analysis::TypeManager* spirv_types() { return type_mgr_; }
    spvtools::opt::analysis::DecorationManager* decorations() { return deco_mgr_; }

    const Type* ConvertType(uint32_t type_id, PointerForm ptr_as = PointerForm::kPointer);
    DecorationList DecorationsOf(uint32_t id);
    DecorationList MemberDecorationsOf(uint32_t struct_id, uint32_t member_index);
    std::string DescribeType(uint32_t type_id);
    void EnableExtension(wgsl::Extension extension);

    Source SourceOf(const spvtools::opt::Instruction* inst) const;
    Source SourceOfId(uint32_t id);
    spvtools::opt::Instruction* DefinitionOf(uint32_t id);
    /// How many operands of the module's instructions, debug ones included, name `id`.
    uint32_t NumUses(uint32_t id);
    bool IsGlslStd450Instruction(const spvtools::opt::Instruction& inst) const;
    bool IsIgnoredExtendedInstruction(const spvtools::opt::Instruction& inst) const;
    static bool IsValidWgslIdentifier(const std::string& name);
    /// True for the atomic instructions, the ones the reader refuses included.
    static bool IsAtomicInstruction(const spvtools::opt::Instruction& inst);

    /// The expression of a constant, or an empty expression (with a failure, unless its type
    /// has no WGSL counterpart) when `id` is not a constant WGSL can give.
    TypedExpression MakeConstantExpression(uint32_t id);
    /// The literal of a 32-bit scalar constant whose bits are `word`, of the scalar `type` (or an
    /// alias of one); an f32 outside the finite range fails.
    TypedExpression MakeScalarConstantExpression(const Source& source,
                                                 const Type* type,
                                                 uint32_t word);
    /// The zero value of `type`.
    const ast::Expression* MakeNullValue(const Type* type);
    TypedExpression MakeNullExpression(const Type* type);

    /// `expr` of type `type`, bitcast to the signed or unsigned form that `want` asks for when
    /// it differs.
    TypedExpression RectifySignedness(TypedExpression expr, const Type* want);

    /// The WGSL type of an image or sampler memory object (a variable or a parameter), from its
    /// SPIR-V type and the ways it is used; made once per declaration.
    const Type* HandleTypeOf(const spvtools::opt::Instruction& declaration);
    /// The OpTypeImage or OpTypeSampler behind a declaration, or null after a failure.
    const spvtools::opt::Instruction* RawHandleTypeOf(
        const spvtools::opt::Instruction& declaration);
    /// The variable or parameter an image or sampler value comes from: with `follow_image`, the
    /// image side of a combined image, otherwise the sampler side.
    const spvtools::opt::Instruction* MemoryObjectDeclarationOf(uint32_t id, bool follow_image);
    /// The usage recorded for the instruction that defines `id`.
    Usage HandleUsageOf(uint32_t id);
    const Type* TexelComponentTypeFor(core::TexelFormat format);
    uint32_t TexelChannelCountFor(core::TexelFormat format);
    /// The 4-component vector a texel of `format` is read and written as.
    const Type* TexelTypeFor(core::TexelFormat format);

    /// Builtin, location and interpolation attributes of a pipeline variable. Returns false
    /// (without failure) for a variable WGSL has no counterpart for (the point size).
    bool ConvertDecorationsForVariable(uint32_t id,
                                       const Type** store_type,
                                       DecorationAttributes* attributes,
                                       bool transfer_pipeline_io);
    /// The unsigned counterpart of an i32 scalar or vector, or null for any other type.
    const Type* UnsignedForSigned(const Type* type);
    /// The length of the array a sample-mask variable holds, or null when it has no constant
    /// one.
    const spvtools::opt::analysis::Constant* SampleMaskArrayLength(uint32_t id);
    /// Location and interpolation attributes from `decorations`.
    bool ConvertPipelineDecorations(const Type* store_type,
                                    const DecorationList& decorations,
                                    DecorationAttributes* attributes);

    const std::unordered_map<uint32_t, std::vector<EntryPointRecord>>& entry_points() const {
        return entry_points_by_function_;
    }
    const PositionBuiltinInfo& position_builtin() const { return position_builtin_; }
    const WorkgroupSizeBuiltinInfo& workgroup_size_builtin() const {
        return workgroup_size_builtin_;
    }
    const ModuleVariable* GetModuleVariable(uint32_t id) const;
    /// The struct type ids, by the symbol of their declaration.
    uint32_t StructIdOf(Symbol symbol) const;
    bool IsScalarSpecConstant(uint32_t id) const { return scalar_spec_constants_.count(id) != 0; }
    /// The SPIR-V builtin of a module-scope variable that needs care in bodies, or 0.
    uint32_t SpecialBuiltin(uint32_t var_id) const;
    bool HasSpecialBuiltin(uint32_t var_id) const { return special_builtins_.count(var_id) != 0; }
    /// A module-scope variable left out of the program (the point size).
    bool IsIgnoredVariable(uint32_t id) const { return ignored_variables_.count(id) != 0; }
    bool IsReadOnlyStruct(Symbol name) const { return read_only_structs_.count(name.Id()) != 0; }

  private:
    friend class FunctionEmitter;

    /// SPIRV-Tools' verdict on the words; its errors are failures, "line:", the index of the
    /// instruction and the message.
    bool Validate();
    void RegisterLineNumbers();
    bool TranslateModuleScope();
    bool EmitAllFunctions();

    bool RegisterInstructionSetImports();
    bool RegisterModuleNames();
    bool FindWorkgroupSizeBuiltin();
    bool ReadWorkgroupSizeComponent(const spvtools::opt::Instruction& composite,
                                    uint32_t* id,
                                    uint32_t* value,
                                    uint32_t index);
    bool CollectEntryPoints();
    bool RegisterHandleUsage();
    /// Fails and returns true for an image type without its 7 operands (`exactly` 7, or at
    /// least 7).
    bool IsMalformedImageType(const spvtools::opt::Instruction& raw, bool exactly);
    /// Completes a usage the bodies left partial from the declaration's type and decorations.
    bool InferHandleUsage(const spvtools::opt::Instruction& declaration,
                          const spvtools::opt::Instruction& raw,
                          Usage* usage);
    const Type* TextureTypeOf(const spvtools::opt::Instruction& declaration,
                              const spvtools::opt::Instruction& raw,
                              const Usage& usage);
    const Type* SampledTextureTypeOf(const spvtools::opt::Instruction& declaration,
                                     const spvtools::opt::Instruction& raw,
                                     const Usage& usage,
                                     core::type::TextureDimension dims);
    const Type* StorageTextureTypeOf(const spvtools::opt::Instruction& declaration,
                                     uint32_t format,
                                     const Usage& usage,
                                     core::type::TextureDimension dims);
    /// Fails with the text for an array of images or samplers that `inst` declares or makes,
    /// and returns false.
    bool FailArrayOfHandles(const spvtools::opt::Instruction& inst);
    /// Refuses every module-scope value that a body uses, and every function result, parameter
    /// and instruction in a body, whose type is an array of images or samplers or a pointer to
    /// one. Module-scope variables of such types were refused as they were declared.
    bool RejectArraysOfHandles();
    bool ConvertModuleTypes();
    bool RejectNonVariablePointers();
    bool EmitSpecConstantOverrides();
    /// The override of a scalar specialization constant, added to the module; null when its
    /// decorations leave it out.
    const ast::Override* MakeOverride(const spvtools::opt::Instruction& inst,
                                      const Type* type,
                                      const ast::Expression* initializer,
                                      kest::VectorRef<const ast::Attribute*> attributes);
    bool EmitModuleVariables();
    /// The position the per-vertex block becomes, with the initializer its Position member has.
    bool EmitPositionVariable();

    struct MemberTraits;
    const Type* FromStructType(uint32_t id, int depth);
    /// The attributes of member `member` of the structure `def`, and what else its decorations
    /// say of it.
    bool ConvertMemberDecorations(const spvtools::opt::Instruction& def,
                                  uint32_t member,
                                  const Type* member_type,
                                  MemberTraits* traits);
    /// Records the per-vertex builtins a member may carry; fails on any other.
    bool RecordMemberBuiltin(const spvtools::opt::Instruction& def,
                             uint32_t member,
                             const Decoration& decoration,
                             MemberTraits* traits);
    bool ConvertMatrixStride(const spvtools::opt::Instruction& def,
                             uint32_t member,
                             const Decoration& decoration,
                             const Type* member_type,
                             MemberTraits* traits);
    const Type* FromPointerType(uint32_t id, PointerForm ptr_as, int depth);
    /// The conversion of `type_id` `depth` steps from the type first asked for: remembered, or
    /// made by ConvertTypeOnce.
    const Type* ConvertTypeAt(uint32_t type_id, PointerForm ptr_as, int depth);
    const Type* ConvertTypeOnce(uint32_t type_id, PointerForm ptr_as, int depth);
    /// A sized or runtime-sized array type.
    const Type* FromArrayType(uint32_t type_id, const spvtools::opt::Instruction& def, int depth);
    bool ReadArrayLength(uint32_t type_id, const spvtools::opt::Instruction& def, uint32_t* count);
    bool ParseArrayStride(uint32_t id, uint32_t* stride);
    /// Where a type leads through its pointers and arrays.
    enum class HandleForm : uint8_t {
        /// To no image or sampler.
        kNone,
        /// To an image, a sampler or a sampled image through pointers alone: an opaque object,
        /// which only the instructions that take a handle can use.
        kHandle,
        /// To one through an array: a type WGSL has no counterpart for.
        kArrayOfHandles,
    };
    HandleForm HandleFormOf(uint32_t type_id);
    /// Whether `type_id` is an array of images or samplers (of combined ones too, arrays of
    /// arrays included) or a pointer to one: a type WGSL has no counterpart for.
    bool IsArrayOfHandles(uint32_t type_id) {
        return HandleFormOf(type_id) == HandleForm::kArrayOfHandles;
    }
    const Type* AliasDecoratedArray(uint32_t id, const Type* array);
    /// The type expression of `type` where a declaration names it once (a structure's member,
    /// a decorated array's alias): the type spelled out, or, for an array that spells out more
    /// than kMaxSpelledDeclaredTypes types, the name of an alias of it declared once.
    ast::Type DeclaredType(const Type* type);
    /// The decoration lists of members `first_member` to `first_member + count - 1` of
    /// `struct_id`, in one walk of its decorations.
    std::vector<DecorationList> MemberDecorationsIn(uint32_t struct_id,
                                                    uint32_t first_member,
                                                    uint32_t count);
    void DeclareType(Symbol name, const ast::Node* decl);

    std::vector<uint32_t> words_;
    ProgramBuilder builder_;
    std::unique_ptr<TypeManager> types_;
    bool success_ = true;
    StringStream errors_;
    FailStream fail_stream_;
    Namer namer_;
    EnumConverter enum_converter_;

    std::unique_ptr<spvtools::opt::IRContext> ir_context_;
    spvtools::opt::Module* ir_module_ = nullptr;
    // The definition of each id, indexed by id. The optimizer's definitions-and-uses analysis
    // would give the same, but costs the reader as much as building the module does.
    std::vector<spvtools::opt::Instruction*> definitions_;
    // The number of uses of each id, indexed by id: counted on the first question.
    std::vector<uint32_t> use_counts_;
    spvtools::opt::analysis::ConstantManager* constant_mgr_ = nullptr;
    spvtools::opt::analysis::TypeManager* type_mgr_ = nullptr;
    spvtools::opt::analysis::DecorationManager* deco_mgr_ = nullptr;
    std::vector<spvtools::opt::Function*> functions_in_call_order_;
    std::unordered_map<const spvtools::opt::Instruction*, Source::Location> instruction_source_;

    std::unordered_set<uint32_t> glsl_std450_imports_;
    std::unordered_set<uint32_t> ignored_imports_;
    std::unordered_set<uint32_t> buffer_struct_types_;
    PositionBuiltinInfo position_builtin_;
    // What ConvertType gave for each type id and pointer form (the id shifted left, the form in
    // the low bit), so that a type nested in many others is converted once for all of them.
    kest::Hashmap<uint64_t, const Type*, 0> converted_types_;
    // Counts the conversions that read or wrote the per-vertex fields of `position_builtin_`.
    // What those give can change with the per-vertex structure, so they are not remembered, nor
    // is a conversion that made one of them on its way.
    uint32_t per_vertex_steps_ = 0;
    // The decoration lists of each structure's members, by structure id, made on the first
    // question about one of them.
    kest::Hashmap<uint32_t, std::vector<DecorationList>, 0> member_decorations_;
    std::unordered_set<uint32_t> buffer_block_types_;
    std::unordered_set<uint32_t> read_only_structs_;
    std::unordered_set<uint32_t> scalar_spec_constants_;
    std::unordered_map<uint32_t, std::vector<EntryPointRecord>> entry_points_by_function_;
    std::unordered_map<const spvtools::opt::Instruction*, Usage> handle_usages_;
    std::unordered_map<const spvtools::opt::Instruction*, const Type*> handle_types_;
    std::unordered_map<uint32_t, const spvtools::opt::Instruction*> image_declarations_;
    std::unordered_map<uint32_t, const spvtools::opt::Instruction*> sampler_declarations_;
    std::unordered_map<uint32_t, ModuleVariable> module_variables_;
    std::unordered_set<uint32_t> declared_type_names_;
    std::unordered_map<uint32_t, uint32_t> struct_ids_by_symbol_;
    std::unordered_map<uint32_t, uint32_t> special_builtins_;
    WorkgroupSizeBuiltinInfo workgroup_size_builtin_;
    std::unordered_set<uint32_t> enabled_extensions_;
    std::unordered_set<uint32_t> ignored_variables_;
    std::unordered_map<uint32_t, Symbol> composite_constant_names_;
    // The aliases DeclaredType declared, by the array each names.
    std::unordered_map<const Array*, Symbol> declared_array_aliases_;
};

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_H_
