// ASTParser: images and samplers: the usage of each memory object, its WGSL type, and texels.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_internal.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "source/opt/function.h"
#include "source/opt/module.h"

namespace kest::spirv::reader::ast_parser {

using namespace parser_detail;  // NOLINT(build/namespaces)

// --- Handle usage --------------------------------------------------------------------------------

const Instruction* ASTParser::MemoryObjectDeclarationOf(uint32_t id, bool follow_image) {
    // Each id on the way to a declaration is memoized. The image walk and the sampler walk keep
    // separate memos because they part at OpSampledImage: for %s = OpSampledImage %i %p, the image
    // walk goes on to %i and the sampler walk to %p, so one id can have two answers.
    auto& memo = follow_image ? image_declarations_ : sampler_declarations_;
    kest::Vector<uint32_t, 8> visited;
    // Records one answer for each id this walk passed through. A null answer is recorded too, so
    // an id known to have no declaration is not walked again.
    auto remember = [&](const Instruction* declaration) {
        for (uint32_t seen : visited) {
            memo[seen] = declaration;
        }
        return declaration;
    };
    uint32_t current = id;
    while (true) {
        if (auto it = memo.find(current); it != memo.end()) {
            return it->second;
        }
        // An id met twice in one walk means the definitions form a loop. Without this test the
        // walk would not end; with it the loop reads as having no declaration, which is a null
        // result and not a failure.
        for (uint32_t seen : visited) {
            if (seen == current) {
                return remember(nullptr);
            }
        }
        visited.Push(current);
        const Instruction* inst = DefinitionOf(current);
        // An undefined id is a failure, unlike the null results elsewhere in this walk. The
        // message names both the id where the walk stopped and the id it was asked for, since they
        // may be several steps apart. Nothing is memoized on this path.
        if (inst == nullptr) {
            const Instruction* original = DefinitionOf(id);
            Fail() << "Could not find memory object declaration for the "
                   << (follow_image ? "image" : "sampler") << " underlying id " << current
                   << " (from original id " << id << ") "
                   << (original ? Print(*original) : std::string());
            return nullptr;
        }
        switch (inst->opcode()) {
            // The walk ends at one of these two: a variable or a function parameter. A parameter
            // counts as a declaration of its own, so usage found inside a callee lands on the
            // parameter first, and RegisterHandleUsage passes it on to the caller's argument.
            case spv::Op::OpFunctionParameter:
            case spv::Op::OpVariable:
                return remember(inst);
            // In each of these instructions the first operand is the object the result came from:
            // the pointer of a load, the base of an access chain, the source of a copy, the
            // sampled image of an OpImage. Following operand 0 therefore leads back towards the
            // declaration.
            case spv::Op::OpLoad:
            case spv::Op::OpAccessChain:
            case spv::Op::OpInBoundsAccessChain:
            case spv::Op::OpPtrAccessChain:
            case spv::Op::OpInBoundsPtrAccessChain:
            case spv::Op::OpCopyObject:
            case spv::Op::OpImage:
                current = inst->GetSingleWordInOperand(0);
                break;
            case spv::Op::OpSampledImage:
                current = inst->GetSingleWordInOperand(follow_image ? 0 : 1);
                break;
            // Any other producer, such as a constant or a function's result, is no memory object.
            // The null is a valid answer, and callers must be ready for it.
            default:
                return remember(nullptr);
        }
    }
}

bool ASTParser::RegisterHandleUsage() {
    if (!success_) {
        return false;
    }
    // The parameters of the functions are gathered before any body is scanned, so that a call can
    // match its arguments to the callee's parameter declarations by position. The keys are
    // function result ids, which is what operand 0 of a call holds.
    std::unordered_map<uint32_t, kest::Vector<const Instruction*, 4>> params_of;
    for (const spvtools::opt::Function* function : functions_in_call_order_) {
        auto& params = params_of[function->result_id()];
        function->ForEachParam([&](const Instruction* param) { params.Push(param); });
    }
    // Callees come first, so a parameter's usage is complete when a call passes it on to the
    // argument's declaration, and usages climb call chains up to the module-scope variables.
    for (const spvtools::opt::Function* function : functions_in_call_order_) {
        for (const auto& block : *function) {
            for (const auto& inst : block) {
                const spv::Op op = inst.opcode();
                // Both helpers start from operand 0 of the current instruction, whether that is a
                // sampled image or a plain image. An operand without a declaration gives a null
                // key; its usage gathers there, and the lookups in this file ask for real
                // declarations.
                auto image = [&]() -> Usage& {
                    return handle_usages_[MemoryObjectDeclarationOf(inst.GetSingleWordInOperand(0),
                                                                    true)];
                };
                auto sampler = [&]() -> Usage& {
                    return handle_usages_[MemoryObjectDeclarationOf(inst.GetSingleWordInOperand(0),
                                                                    false)];
                };
                switch (op) {
                    case spv::Op::OpImageSampleImplicitLod:
                    case spv::Op::OpImageSampleExplicitLod:
                    case spv::Op::OpImageSampleProjImplicitLod:
                    case spv::Op::OpImageSampleProjExplicitLod:
                    case spv::Op::OpImageGather:
                        image().AddSampledTexture();
                        sampler().AddSampler();
                        break;
                    // Comparison against a reference value marks both sides: the image as a depth
                    // texture and the sampler as a comparison sampler. SampledTextureTypeOf later
                    // builds a depth texture from this mark even if the SPIR-V image type does not
                    // say it is one.
                    case spv::Op::OpImageSampleDrefImplicitLod:
                    case spv::Op::OpImageSampleDrefExplicitLod:
                    case spv::Op::OpImageSampleProjDrefImplicitLod:
                    case spv::Op::OpImageSampleProjDrefExplicitLod:
                    case spv::Op::OpImageDrefGather:
                        image().AddDepthTexture();
                        sampler().AddComparisonSampler();
                        break;
                    // These two take an image, not a sampled image, so there is no sampler to
                    // mark.
                    case spv::Op::OpImageFetch:
                    case spv::Op::OpImageQuerySizeLod:
                        image().AddSampledTexture();
                        break;
                    case spv::Op::OpImageRead:
                        image().AddStorageReadTexture();
                        break;
                    case spv::Op::OpImageWrite:
                        image().AddStorageWriteTexture();
                        break;
                    // Querying a level of detail takes a sampled image, unlike the other queries
                    // here, so the sampler is marked as well.
                    case spv::Op::OpImageQueryLod:
                        image().AddSampledTexture();
                        sampler().AddSampler();
                        break;
                    // A level query proves only that the object is a texture, not which sort. If
                    // no other instruction says more, HandleTypeOf has to complete the usage from
                    // the image type.
                    case spv::Op::OpImageQueryLevels:
                        image().AddTexture();
                        break;
                    case spv::Op::OpImageQuerySamples:
                        image().AddMultisampledTexture();
                        break;
                    case spv::Op::OpFunctionCall: {
                        // Operand 0 is the called function and the rest are arguments. A call with
                        // 3 operands passes 2 arguments, so the callee must have 2 parameters. The
                        // test for zero operands comes first because operands - 1 would wrap
                        // round.
                        const uint32_t operands = inst.NumInOperands();
                        if (operands == 0) {
                            return Fail() << "Call instruction must have at least one operand"
                                          << Print(inst),
                                   false;
                        }
                        auto it = params_of.find(inst.GetSingleWordInOperand(0));
                        // A callee without an entry counts as having no parameters. A call that
                        // passes arguments to it is then refused, and one that passes none does
                        // not enter the loop below, so it->second is read there only for a callee
                        // that was found.
                        const uint64_t param_count =
                            it == params_of.end() ? 0 : it->second.Length();
                        if (param_count != operands - 1) {
                            return Fail() << "Called function has " << param_count
                                          << " parameters, but function call has " << operands - 1
                                          << " parameters" << Print(inst),
                                   false;
                        }
                        for (uint32_t i = 1; i < operands; i++) {
                            // A parameter without recorded usage is either no handle or one the
                            // callee does not use in a way the scan marks. Both are skipped, which
                            // also keeps arguments that are not handles from being traced.
                            auto usage = handle_usages_.find(it->second[i - 1]);
                            if (usage == handle_usages_.end()) {
                                continue;
                            }
                            // Copied out before the indexing below, which may insert into
                            // handle_usages_ while `usage` still points into it.
                            const Usage param_usage = usage->second;
                            const uint32_t arg = inst.GetSingleWordInOperand(i);
                            // Both walks are made because the argument's id does not say which
                            // kind of handle it is. They give the same declaration unless they
                            // pass an OpSampledImage, so the second Add is made only for a
                            // different declaration.
                            const Instruction* as_sampler = MemoryObjectDeclarationOf(arg, false);
                            const Instruction* as_image = MemoryObjectDeclarationOf(arg, true);
                            if (as_sampler != nullptr) {
                                handle_usages_[as_sampler].Add(param_usage);
                            }
                            if (as_image != nullptr && as_image != as_sampler) {
                                handle_usages_[as_image].Add(param_usage);
                            }
                        }
                        break;
                    }
                    default:
                        break;
                }
            }
        }
    }
    // A failure in a trace does not stop the scan, since the helpers go on with a null
    // declaration. It shows here through success_.
    return success_;
}

// --- Handle types --------------------------------------------------------------------------------

const Instruction* ASTParser::RawHandleTypeOf(const Instruction& declaration) {
    if (!success_) {
        return nullptr;
    }
    // A handle reaches its declaration in two forms: by value, where the declaration's type is the
    // image or sampler itself, or through a pointer, where it is the pointee. Both give the bare
    // image or sampler type, so the callers need not tell them apart.
    const Instruction* type = DefinitionOf(declaration.type_id());
    if (type == nullptr) {
        return Fail() << "Invalid type for image, sampler, variable or function parameter to "
                         "image or sampler "
                      << Print(declaration),
               nullptr;
    }
    switch (type->opcode()) {
        case spv::Op::OpTypeImage:
        case spv::Op::OpTypeSampler:
            return type;
        case spv::Op::OpTypePointer:
            break;
        default:
            return Fail() << "Invalid type for image, sampler, variable or function parameter "
                             "to image or sampler "
                          << Print(declaration),
                   nullptr;
    }
    // Operand 0 of a pointer type is its storage class and operand 1 the pointee. Just one pointer
    // is looked through: a pointer to a pointer falls to the default case below and fails.
    const Instruction* pointee = DefinitionOf(type->GetSingleWordInOperand(1));
    if (pointee == nullptr) {
        return Fail() << "Invalid pointer type for variable or function parameter "
                      << Print(declaration),
               nullptr;
    }
    switch (pointee->opcode()) {
        case spv::Op::OpTypeImage:
        case spv::Op::OpTypeSampler:
            return pointee;
        case spv::Op::OpTypeArray:
        case spv::Op::OpTypeRuntimeArray:
            // FailArrayOfHandles returns false for its bool callers; the comma drops that value
            // and gives null here.
            return FailArrayOfHandles(declaration), nullptr;
        case spv::Op::OpTypeSampledImage:
            return Fail() << "WGSL does not support combined image-samplers: "
                          << Print(declaration),
                   nullptr;
        default:
            return Fail() << "invalid type for image or sampler variable or function parameter: "
                          << Print(declaration),
                   nullptr;
    }
}

const Type* ASTParser::HandleTypeOf(const Instruction& declaration) {
    // The memo is keyed by the address of the declaring instruction, the same key handle_usages_
    // uses. Only a type that was built is stored; a null result leaves no entry.
    if (auto it = handle_types_.find(&declaration); it != handle_types_.end()) {
        return it->second;
    }
    const Instruction* raw = RawHandleTypeOf(declaration);
    if (raw == nullptr) {
        return nullptr;
    }
    // A copy: the scan's record stays as the scan left it.
    Usage usage = handle_usages_[&declaration];
    if (!usage.IsValid()) {
        return Fail() << "Invalid sampler or texture usage for variable or function parameter "
                      << Print(declaration) << "\n"
                      << usage,
               nullptr;
    }
    const bool is_image = raw->opcode() == spv::Op::OpTypeImage;
    // Inference runs only when the scan left the usage open, as for a handle that nothing uses or
    // a texture that is only asked for its levels. A complete usage from the instructions is taken
    // as it is, without consulting the decorations.
    if (!usage.IsComplete() && !InferHandleUsage(declaration, *raw, &usage)) {
        return nullptr;
    }
    const Type* result = nullptr;
    if (usage.IsSampler()) {
        result = types_->Sampler(usage.IsComparisonSampler()
                                     ? core::type::SamplerKind::kComparisonSampler
                                     : core::type::SamplerKind::kSampler);
    } else if (!usage.IsTexture() || !is_image) {
        return Fail() << "unsupported: UniformConstant variable or function parameter is not a "
                         "recognized sampler or texture "
                      << Print(declaration),
               nullptr;
    } else if (IsMalformedImageType(*raw, false)) {
        return nullptr;
    } else {
        result = TextureTypeOf(declaration, *raw, usage);
        if (result == nullptr) {
            return nullptr;
        }
    }
    handle_types_[&declaration] = result;
    return result;
}

bool ASTParser::IsMalformedImageType(const Instruction& raw, bool exactly) {
    const uint32_t operands = raw.NumInOperands();
    // SPIR-V lets an image type carry an optional eighth operand, the access qualifier. With
    // `exactly` false such a type passes; with `exactly` true it is refused. A type that is not an
    // image is never malformed by this test, so a sampler passes either way.
    if (raw.opcode() == spv::Op::OpTypeImage && (exactly ? operands != 7 : operands < 7)) {
        Fail() << "invalid SPIR-V image type: expected 7 operands: " << Print(raw);
        return true;
    }
    return false;
}

bool ASTParser::InferHandleUsage(const Instruction& declaration,
                                 const Instruction& raw,
                                 Usage* usage) {
    // The exact form is asked for here, so an image type with 8 operands is accepted when its
    // usage is already complete but refused when the usage has to be inferred.
    if (IsMalformedImageType(raw, true)) {
        return false;
    }
    if (raw.opcode() != spv::Op::OpTypeImage) {
        // Operand 5 tells whether the image is used with a sampler, where 2 means storage, and
        // operand 6 is the texel format, where 0 is Unknown. Either a 2 or a known format makes it
        // a storage image; otherwise it is taken as a sampled texture.
        usage->AddSampler();
    } else if (raw.GetSingleWordInOperand(5) == 2 || raw.GetSingleWordInOperand(6) != 0) {
        bool non_writable = false;
        bool non_readable = false;
        for (const Decoration& decoration : DecorationsOf(declaration.result_id())) {
            if (decoration.size() == 1 && decoration[0] == Word(spv::Decoration::NonWritable)) {
                non_writable = true;
            }
            if (decoration.size() == 1 && decoration[0] == Word(spv::Decoration::NonReadable)) {
                non_readable = true;
            }
        }
        if (non_writable && non_readable) {
            Fail() << "storage image variable is both NonWritable and NonReadable"
                   << Print(declaration);
        }
        // A storage image without either decoration may be read and written: it is a
        // valid module, not a failure, even when nothing uses the image.
        if (non_writable || !non_readable) {
            usage->AddStorageReadTexture();
        }
        if (non_readable || !non_writable) {
            usage->AddStorageWriteTexture();
        }
    } else {
        usage->AddSampledTexture();
    }
    if (!usage->IsComplete()) {
        return Fail() << "internal error: should have inferred a complete handle type. got "
                      << *usage,
               false;
    }
    return true;
}

const Type* ASTParser::TextureTypeOf(const Instruction& declaration,
                                     const Instruction& raw,
                                     const Usage& usage) {
    // Operands 1, 3 and 6 of the image type are its dimension, its arrayed flag and its texel
    // format. IsMalformedImageType has already made sure they exist.
    const uint32_t dim = raw.GetSingleWordInOperand(1);
    const bool arrayed = raw.GetSingleWordInOperand(3) != 0;
    const uint32_t format = raw.GetSingleWordInOperand(6);
    if (arrayed && dim != Word(spv::Dim::Dim2D) && dim != Word(spv::Dim::Cube)) {
        return Fail() << "WGSL arrayed textures must be 2d_array or cube_array: invalid "
                         "multisampled texture variable or function parameter "
                      << namer_.GetOrMakeName(declaration.result_id()) << ": "
                      << Print(declaration),
               nullptr;
    }
    const auto dims = enum_converter_.ToDim(dim, arrayed);
    // ToDim returns a dimension even when it cannot map its input, so the outcome is read from
    // success_.
    if (!success_) {
        return nullptr;
    }
    const bool storage_read = usage.IsStorageReadTexture();
    const bool storage_write = usage.IsStorageWriteTexture();
    // An image that is only read needs no storage texture: with usage read and format Rgba32f it
    // becomes a sampled texture of f32. An Unknown format also goes this way, whatever the usage,
    // as there is no texel format to declare. What remains has a known format and is not
    // read-only.
    if (usage.IsSampledTexture() || (storage_read && !storage_write) ||
        format == Word(spv::ImageFormat::Unknown)) {
        return SampledTextureTypeOf(declaration, raw, usage, dims);
    }
    return StorageTextureTypeOf(declaration, format, usage, dims);
}

const Type* ASTParser::SampledTextureTypeOf(const Instruction& declaration,
                                            const Instruction& raw,
                                            const Usage& usage,
                                            core::type::TextureDimension dims) {
    using D = core::type::TextureDimension;
    const uint32_t depth = raw.GetSingleWordInOperand(2);
    const bool multisampled = raw.GetSingleWordInOperand(4) != 0;
    // ConvertType handles 32-bit numbers only and gives null for other widths after reporting
    // them. The test below refuses what converts but cannot be a texel component, such as void or
    // bool.
    const Type* component = ConvertType(raw.GetSingleWordInOperand(0));
    if (component == nullptr) {
        return nullptr;
    }
    if (!component->IsScalar() || component->Is<Bool>()) {
        return Fail() << "invalid sampled type of image: " << Print(raw), nullptr;
    }
    // Operand 2 is 1 for a depth image, 0 for one that is not, and 2 when the type does not say.
    // Any value other than 1 leaves the choice to the usage, so a comparison on an image marked 2
    // still makes a depth texture.
    const bool is_depth = depth == 1 || usage.IsDepthTexture();
    // Types WGSL has no texture for are refused here: building them later would be an
    // internal error.
    if (multisampled && dims != D::k2d) {
        return Fail() << "WGSL multisampled textures must be 2d and non-arrayed: invalid "
                         "multisampled texture variable or function parameter "
                      << namer_.GetOrMakeName(declaration.result_id()) << ": "
                      << Print(declaration),
               nullptr;
    }
    if (is_depth && (dims == D::k1d || dims == D::k3d)) {
        return Fail() << "WGSL has no depth textures of this dimension: " << Print(declaration),
               nullptr;
    }
    // Depth is settled first, and the component type is dropped because a depth texture has none
    // in WGSL. The test for multisampling above has left only k2d, so a multisampled depth texture
    // is built for that dimension alone. The cast gives both arms of the conditional one type.
    if (is_depth) {
        return multisampled ? static_cast<const Type*>(types_->DepthMultisampledTexture(dims))
                            : types_->DepthTexture(dims);
    }
    if (multisampled) {
        return types_->MultisampledTexture(dims, component);
    }
    return types_->SampledTexture(dims, component);
}

const Type* ASTParser::StorageTextureTypeOf(const Instruction& declaration,
                                            uint32_t format,
                                            const Usage& usage,
                                            core::type::TextureDimension dims) {
    using D = core::type::TextureDimension;
    if (dims == D::kCube || dims == D::kCubeArray) {
        return Fail() << "WGSL has no cube storage textures: " << Print(declaration), nullptr;
    }
    const bool storage_read = usage.IsStorageReadTexture();
    const bool storage_write = usage.IsStorageWriteTexture();
    // Read-write access needs a WGSL extension, which is enabled here as a side effect and only
    // for a texture that is both read and written. A write-only texture leaves the module without
    // it.
    if (storage_read && storage_write) {
        EnableExtension(wgsl::Extension::kBrisalinExperimentalReadWriteStorageTexture);
    }
    const auto texel_format = enum_converter_.ToTexelFormat(format);
    // An undefined texel format stops here as a null type and does not reach the type manager.
    if (texel_format == core::TexelFormat::kUndefined) {
        return nullptr;
    }
    // A read-only usage does not get here because TextureTypeOf sends it to SampledTextureTypeOf,
    // so the choice is between read-write and write.
    return types_->StorageTexture(
        dims, texel_format,
        storage_read && storage_write ? core::Access::kReadWrite : core::Access::kWrite);
}

// --- Arrays of handles ---------------------------------------------------------------------------

bool ASTParser::FailArrayOfHandles(const Instruction& inst) {
    // The result is false in either case, so a bool caller can fail and return in one statement.
    // Only the wording depends on the opcode.
    if (inst.opcode() == spv::Op::OpVariable || inst.opcode() == spv::Op::OpFunctionParameter) {
        Fail() << "arrays of textures or samplers are not supported in WGSL; can't translate "
                  "variable or function parameter: "
               << Print(inst);
    } else {
        Fail() << "arrays of textures or samplers are not supported in WGSL; can't translate "
                  "instruction: "
               << Print(inst);
    }
    return false;
}

bool ASTParser::RejectArraysOfHandles() {
    if (!success_) {
        return false;
    }
    // Module-scope variables were refused as they were declared; what is left at module scope
    // is an undefined value. Only a body that uses one would declare it, so one that no body
    // uses reads as if it were not there, as an undefined image does.
    std::unordered_set<uint32_t> undefined;
    for (const Instruction& inst : ir_module_->types_values()) {
        // An id of 0 means the instruction has no result type, as with the type declarations in
        // this same list.
        if (inst.type_id() != 0 && IsArrayOfHandles(inst.type_id())) {
            undefined.insert(inst.result_id());
        }
    }
    if (!undefined.empty()) {
        std::unordered_set<uint32_t> used;
        for (const spvtools::opt::Function* function : functions_in_call_order_) {
            // ForEachInId visits ids used as inputs, so the set gathers the undefined values that
            // some body really takes.
            function->ForEachInst([&](const Instruction* inst) {
                inst->ForEachInId([&](const uint32_t* id) {
                    if (undefined.count(*id) != 0) {
                        used.insert(*id);
                    }
                });
            });
        }
        // The module is walked again, and not the set, so the value reported is the first in
        // module order. The order of an unordered set would make the message vary.
        for (const Instruction& inst : ir_module_->types_values()) {
            if (used.count(inst.result_id()) != 0) {
                return FailArrayOfHandles(inst);
            }
        }
    }
    // In bodies, a value of such a type is no handle the image instructions trace back to its
    // declaration: it would be declared as a WGSL value, of a type WGSL does not have.
    for (const spvtools::opt::Function* function : functions_in_call_order_) {
        // The type of the defining instruction is the function's return type, so this refuses a
        // function that returns such an array.
        const Instruction& def = function->DefInst();
        if (IsArrayOfHandles(def.type_id())) {
            return FailArrayOfHandles(def);
        }
        const Instruction* refused_param = nullptr;
        // ForEachParam cannot be left early. The first offending parameter is kept and the rest
        // are passed over, and the failure is raised after the walk.
        function->ForEachParam([&](const Instruction* param) {
            if (refused_param == nullptr && IsArrayOfHandles(param->type_id())) {
                refused_param = param;
            }
        });
        if (refused_param != nullptr) {
            return FailArrayOfHandles(*refused_param);
        }
        for (const auto& block : *function) {
            for (const auto& inst : block) {
                if (inst.type_id() != 0 && IsArrayOfHandles(inst.type_id())) {
                    return FailArrayOfHandles(inst);
                }
            }
        }
    }
    return true;
}

Usage ASTParser::HandleUsageOf(uint32_t id) {
    const Instruction* inst = DefinitionOf(id);
    if (inst == nullptr) {
        return {};
    }
    // Uses find and not indexing, so asking leaves no empty record behind. The answer is what the
    // scan recorded: a usage HandleTypeOf inferred was put in its own copy and does not show here.
    // An unknown id or an object without usage gives an empty Usage.
    auto it = handle_usages_.find(inst);
    return it == handle_usages_.end() ? Usage{} : it->second;
}

// --- Texel formats -------------------------------------------------------------------------------

namespace {

/// The component type and channel count of each texel format a storage texture may have.
struct TexelFormatInfo {
    // The defaults kNone and 0 mark a format that is not supported. The functions below test for
    // them and report the failure, so InfoOf itself stays free of side effects.
    enum class Component { kNone, kF32, kI32, kU32 } component = Component::kNone;
    uint32_t channels = 0;
};

TexelFormatInfo InfoOf(core::TexelFormat format) {
    using F = core::TexelFormat;
    using C = TexelFormatInfo::Component;
    // One table serves both the component type and the channel count, so the two cannot disagree.
    // A format added here must get both.
    switch (format) {
        case F::kR32Float:
            return {C::kF32, 1};
        case F::kR32Sint:
            return {C::kI32, 1};
        case F::kR32Uint:
            return {C::kU32, 1};
        case F::kRg32Float:
            return {C::kF32, 2};
        case F::kRg32Sint:
            return {C::kI32, 2};
        case F::kRg32Uint:
            return {C::kU32, 2};
        // Normalized 8-bit formats and 16-bit floats are f32 too: the component is the type the
        // shader sees, not the stored width.
        case F::kRgba16Float:
        case F::kRgba32Float:
        case F::kRgba8Snorm:
        case F::kRgba8Unorm:
            return {C::kF32, 4};
        case F::kRgba16Sint:
        case F::kRgba32Sint:
        case F::kRgba8Sint:
            return {C::kI32, 4};
        case F::kRgba16Uint:
        case F::kRgba32Uint:
        case F::kRgba8Uint:
            return {C::kU32, 4};
        default:
            return {};
    }
}

}  // namespace

const Type* ASTParser::TexelComponentTypeFor(core::TexelFormat format) {
    // A supported format returns from within the switch, so the failure after it is reached by
    // kNone alone.
    switch (InfoOf(format).component) {
        case TexelFormatInfo::Component::kF32:
            return types_->F32();
        case TexelFormatInfo::Component::kI32:
            return types_->I32();
        case TexelFormatInfo::Component::kU32:
            return types_->U32();
        case TexelFormatInfo::Component::kNone:
            break;
    }
    return Fail() << "unknown format " << static_cast<uint32_t>(format), nullptr;
}

uint32_t ASTParser::TexelChannelCountFor(core::TexelFormat format) {
    const uint32_t channels = InfoOf(format).channels;
    // A count of 0 is returned along with the failure, so a caller that divides by it or indexes
    // with it must check first.
    if (channels == 0) {
        Fail() << "unknown format " << static_cast<uint32_t>(format);
    }
    return channels;
}

const Type* ASTParser::TexelTypeFor(core::TexelFormat format) {
    const Type* component = TexelComponentTypeFor(format);
    // Texels are four components wide in WGSL whatever the format stores. For kRg32Float the
    // channel count is 2, yet the texel type is a vector of 4 f32. An unknown format has been
    // reported by the component lookup, so null is passed on without a second message.
    return component ? types_->Vector(component, 4) : nullptr;
}

}  // namespace kest::spirv::reader::ast_parser
