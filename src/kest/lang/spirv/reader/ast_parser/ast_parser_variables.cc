// ASTParser: module-scope variables, with their builtin, binding and pipeline decorations.

#include <cstdint>
#include <string>

#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_internal.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/var.h"
#include "source/opt/constants.h"
#include "source/opt/module.h"

namespace kest::spirv::reader::ast_parser {

using namespace parser_detail;  // NOLINT(build/namespaces)

// --- Lookups -------------------------------------------------------------------------------------

uint32_t ASTParser::SpecialBuiltin(uint32_t var_id) const {
    // Zero can stand for "none" because the builtins that ConvertDecorationsForVariable records
    // all have nonzero numbers. SPIR-V's builtin 0 is Position, which is not recorded there.
    auto it = special_builtins_.find(var_id);
    return it != special_builtins_.end() ? it->second : 0;
}

// Gives null for an ID that has no WGSL declaration at that moment. EmitModuleVariables and
// EmitPositionVariable add an entry only after the variable has gone into the module, a point size
// variable gets none from them, and the per-vertex block's variable gets its entry last.
const ModuleVariable* ASTParser::GetModuleVariable(uint32_t id) const {
    auto it = module_variables_.find(id);
    return it != module_variables_.end() ? &it->second : nullptr;
}

// --- Pipeline decorations ------------------------------------------------------------------------

bool ASTParser::ConvertPipelineDecorations(const Type* store_type,
                                           const DecorationList& decorations,
                                           DecorationAttributes* attributes) {
    // Both values are only gathered in the loop, so the order of the decorations does not matter
    // between a type and a sampling. They turn into one attribute at the end, once it is known
    // whether the value has a location.
    auto type = core::InterpolationType::kUndefined;
    auto sampling = core::InterpolationSampling::kUndefined;
    // A null store type counts as not integral, so the checks below then let every interpolation
    // decoration through.
    const bool integral = store_type != nullptr && store_type->IsIntegerScalarOrVector();
    for (const Decoration& decoration : decorations) {
        if (decoration.empty()) {
            continue;
        }
        switch (decoration[0]) {
            case Word(spv::Decoration::Location):
                // The first word is the decoration and the second its number: {Location, 3}
                // becomes a location attribute of 3. Any other length is refused, so that
                // decoration[1] is there to read.
                if (decoration.size() != 2) {
                    return Fail() << "malformed Location decoration on ID requires one literal "
                                     "operand",
                           false;
                }
                attributes->list.Push(builder_.Location(
                    Source{}, builder_.Literal(Source{}, static_cast<int32_t>(decoration[1]),
                                               ast::IntLiteralExpression::Suffix::kNone)));
                break;
            case Word(spv::Decoration::Flat):
                // Flat has no integral check, unlike its neighbours: it is the one interpolation
                // that integers may have.
                type = core::InterpolationType::kFlat;
                break;
            case Word(spv::Decoration::NoPerspective):
                if (integral) {
                    // The comma makes the whole return expression false: the message is streamed
                    // into Fail() first, and its result is dropped.
                    return Fail() << "NoPerspective is invalid on integral IO", false;
                }
                type = core::InterpolationType::kLinear;
                break;
            case Word(spv::Decoration::Centroid):
                if (integral) {
                    return Fail() << "Centroid interpolation sampling is invalid on integral IO",
                           false;
                }
                sampling = core::InterpolationSampling::kCentroid;
                break;
            case Word(spv::Decoration::Sample):
                if (integral) {
                    return Fail() << "Sample interpolation sampling is invalid on integral IO",
                           false;
                }
                sampling = core::InterpolationSampling::kSample;
                break;
            default:
                break;
        }
    }
    // The whole list is searched, not just what this call added, because a caller may hand over
    // attributes that already hold a location, as with a structure member that starts from its
    // variable's.
    bool has_location = false;
    for (auto* attr : attributes->list) {
        has_location |= attr->Is<ast::LocationAttribute>();
    }
    if (!has_location) {
        // Interpolation belongs to user-defined pipeline values only.
        return true;
    }
    // WGSL demands flat interpolation for integers at a location, while SPIR-V may leave them
    // undecorated. A vec2<i32> at location 0 with no interpolation decoration therefore still
    // comes out flat. The alias and then the vector are peeled off so that the test sees the
    // element type.
    if (store_type != nullptr) {
        const Type* base = store_type->UnwrapAlias();
        if (auto* vec = base->As<Vector>()) {
            base = vec->type;
        }
        if (base->IsIntegerScalar()) {
            type = core::InterpolationType::kFlat;
            sampling = core::InterpolationSampling::kUndefined;
        }
    }
    // The WGSL attribute cannot name a sampling without a type. A float decorated only with
    // Centroid gets perspective, the default type, together with centroid.
    if (type == core::InterpolationType::kUndefined &&
        sampling != core::InterpolationSampling::kUndefined) {
        type = core::InterpolationType::kPerspective;
    }
    if (type != core::InterpolationType::kUndefined) {
        // Centroid and sample do not go with flat in WGSL. A float decorated with both Flat and
        // Centroid keeps the flat and loses the centroid.
        if (type == core::InterpolationType::kFlat) {
            sampling = core::InterpolationSampling::kUndefined;
        }
        // A structure member starts from its variable's attributes: its own interpolation
        // takes the place of the variable's.
        const ast::Attribute* interpolate = builder_.Interpolate(Source{}, type, sampling);
        // Replacing in place keeps the list to a single interpolation attribute. If the variable
        // gave flat and the member is NoPerspective, the flat entry becomes linear; pushing a
        // second one would leave two on the same declaration.
        bool replaced = false;
        for (auto& attr : attributes->list) {
            if (attr->Is<ast::InterpolateAttribute>()) {
                attr = interpolate;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            attributes->list.Push(interpolate);
        }
    }
    return true;
}

// Null means that there is nothing to change, not that something failed, so callers keep their own
// type. An i32 gives u32 and a vec3<i32> gives vec3<u32>, while a u32, a float or a null type
// gives null.
const Type* ASTParser::UnsignedForSigned(const Type* type) {
    if (type == nullptr) {
        return nullptr;
    }
    if (type->Is<I32>()) {
        return types_->U32();
    }
    if (const auto* vector = type->As<Vector>(); vector != nullptr && vector->type->Is<I32>()) {
        return types_->Vector(types_->U32(), vector->size);
    }
    return nullptr;
}

// Follows the IDs from the variable to its pointer type, on to the array type and then to the
// array's length constant. Any step that finds no definition or another opcode gives null, which
// the caller treats just like a wrong length.
const spvtools::opt::analysis::Constant* ASTParser::SampleMaskArrayLength(uint32_t id) {
    const Instruction* var = DefinitionOf(id);
    if (var == nullptr || var->opcode() != spv::Op::OpVariable) {
        return nullptr;
    }
    const Instruction* pointer = DefinitionOf(var->type_id());
    if (pointer == nullptr || pointer->opcode() != spv::Op::OpTypePointer) {
        return nullptr;
    }
    // In-operands leave out the result ID. Operand 0 of the pointer type is its storage class and
    // operand 1 the type it points to; for the array type below, operand 0 is the element type and
    // operand 1 the ID of the length, not the length itself.
    const Instruction* array = DefinitionOf(pointer->GetSingleWordInOperand(1));
    if (array == nullptr || array->opcode() != spv::Op::OpTypeArray) {
        return nullptr;
    }
    return constant_mgr_->FindDeclaredConstant(array->GetSingleWordInOperand(1));
}

// --- Variable decorations ------------------------------------------------------------------------

bool ASTParser::ConvertDecorationsForVariable(uint32_t id,
                                              const Type** store_type,
                                              DecorationAttributes* attributes,
                                              bool transfer_pipeline_io) {
    DecorationList decorations = DecorationsOf(id);
    // These are held back until every decoration has been seen, because the builtin cases below
    // may replace *store_type, and the interpolation rules must judge the final type whichever
    // decoration comes first.
    DecorationList pipeline;
    // BuiltIn, DescriptorSet and Binding carry their value in one operand.
    auto no_operand = [&](const char* kind) {
        return Fail() << "malformed " << kind << " decoration on ID " << id << ": has no operand",
               false;
    };
    auto operand_literal = [&](const Decoration& decoration) {
        return builder_.Literal(Source{}, static_cast<int32_t>(decoration[1]),
                                ast::IntLiteralExpression::Suffix::kNone);
    };
    for (const Decoration& decoration : decorations) {
        if (decoration.empty()) {
            return Fail() << "malformed decoration on ID " << id << ": it is empty", false;
        }
        switch (decoration[0]) {
            case Word(spv::Decoration::BuiltIn): {
                if (decoration.size() < 2) {
                    return no_operand("BuiltIn");
                }
                const uint32_t builtin = decoration[1];
                switch (builtin) {
                    case Word(spv::BuiltIn::SampleId):
                    case Word(spv::BuiltIn::NumWorkgroups):
                    case Word(spv::BuiltIn::WorkgroupId):
                    case Word(spv::BuiltIn::LocalInvocationId):
                    case Word(spv::BuiltIn::GlobalInvocationId):
                    case Word(spv::BuiltIn::LocalInvocationIndex):
                    case Word(spv::BuiltIn::VertexIndex):
                    case Word(spv::BuiltIn::InstanceIndex):
                        // WGSL has these unsigned only; the entry point's wrapper bitcasts.
                        special_builtins_[id] = builtin;
                        // The builtin is recorded in either mode, but the type changes only when
                        // the caller is building pipeline IO. EmitModuleVariables passes false, so
                        // its variable keeps the signed type that the module's own loads and
                        // stores expect.
                        if (transfer_pipeline_io) {
                            if (const Type* unsigned_type = UnsignedForSigned(*store_type)) {
                                *store_type = unsigned_type;
                            }
                        }
                        break;
                    case Word(spv::BuiltIn::SampleMask): {
                        const spvtools::opt::analysis::Constant* length = SampleMaskArrayLength(id);
                        const auto* int_length =
                            length != nullptr ? length->AsIntConstant() : nullptr;
                        // A length that could not be found, or that is no integer constant, is
                        // refused like one of 2. This branch does not return: the failure is
                        // picked up by the test of success_ after ToBuiltin below.
                        if (int_length == nullptr || int_length->GetZeroExtendedValue() != 1) {
                            Fail() << "WGSL supports a sample mask of at most 32 bits. "
                                      "SampleMask must be an array of 1 element.";
                        }
                        special_builtins_[id] = builtin;
                        // WGSL's sample mask is a single u32, so the one-element array of SPIR-V
                        // gives way to its element, unsigned whatever it was before.
                        if (transfer_pipeline_io) {
                            *store_type = types_->U32();
                        }
                        break;
                    }
                    case Word(spv::BuiltIn::PointSize):
                        special_builtins_[id] = builtin;
                        // False with success_ still true is a separate answer: the variable is to
                        // be dropped, and nothing went wrong. Callers have to look at success_ to
                        // tell it from an error, and the decorations after this one are not
                        // converted.
                        return false;
                    default:
                        break;
                }
                // The conversion runs even when the attribute will not be added, so that a builtin
                // it cannot convert fails the read in both modes.
                const auto value = enum_converter_.ToBuiltin(builtin);
                if (!success_) {
                    return false;
                }
                if (transfer_pipeline_io) {
                    attributes->Add(builder_, Source{}, value);
                }
                break;
            }
            case Word(spv::Decoration::Location):
            case Word(spv::Decoration::Flat):
            case Word(spv::Decoration::NoPerspective):
            case Word(spv::Decoration::Centroid):
            case Word(spv::Decoration::Sample):
                pipeline.push_back(decoration);
                break;
            // Group and binding describe a resource and not pipeline IO, so they are added
            // whatever transfer_pipeline_io says. DescriptorSet 0 with Binding 3 gives a group of
            // 0 and a binding of 3.
            case Word(spv::Decoration::DescriptorSet):
                if (decoration.size() < 2) {
                    return no_operand("DescriptorSet");
                }
                attributes->list.Push(builder_.Group(Source{}, operand_literal(decoration)));
                break;
            case Word(spv::Decoration::Binding):
                if (decoration.size() < 2) {
                    return no_operand("Binding");
                }
                attributes->list.Push(builder_.Binding(Source{}, operand_literal(decoration)));
                break;
            // Other decorations are passed over here without an error.
            default:
                break;
        }
    }
    // Without the transfer, the gathered location and interpolation decorations are simply let go,
    // and *attributes holds at most group and binding entries from this call.
    if (transfer_pipeline_io) {
        return ConvertPipelineDecorations(*store_type, pipeline, attributes);
    }
    return true;
}

// --- Module-scope variables ----------------------------------------------------------------------

namespace {

/// Whether a module-scope variable may be in `address_space`: a function's memory is not.
bool IsModuleScopeAddressSpace(core::AddressSpace address_space) {
    switch (address_space) {
        case core::AddressSpace::kUndefined:
        case core::AddressSpace::kIn:
        case core::AddressSpace::kOut:
        case core::AddressSpace::kHandle:
        case core::AddressSpace::kPrivate:
        case core::AddressSpace::kStorage:
        case core::AddressSpace::kUniform:
        case core::AddressSpace::kWorkgroup:
            return true;
        // Function memory ends up here, and so does any address space that is not listed above, so
        // a new one has to be added by hand before module variables can use it.
        default:
            return false;
    }
}

}  // namespace

// Walks the section that SPIR-V keeps for types, constants and global variables. Definitions there
// come before their uses, so the types and initializers a variable names are already defined when
// it is reached. The first failure ends the walk, and the per-vertex block is set aside for
// EmitPositionVariable.
bool ASTParser::EmitModuleVariables() {
    for (const Instruction& inst : ir_module_->types_values()) {
        if (!success_) {
            return false;
        }
        if (inst.opcode() != spv::Op::OpVariable) {
            continue;
        }
        const uint32_t id = inst.result_id();
        const uint32_t storage_class = inst.GetSingleWordInOperand(0);
        const Instruction* ptr_type = DefinitionOf(inst.type_id());
        const Source source = SourceOf(&inst);
        if (ptr_type == nullptr) {
            return Fail() << "internal error: variable without a type", false;
        }
        if ((storage_class == Word(spv::StorageClass::Input) ||
             storage_class == Word(spv::StorageClass::Output)) &&
            position_builtin_.struct_pointer_type_id != 0 &&
            inst.type_id() == position_builtin_.struct_pointer_type_id) {
            // The per-vertex block becomes the position it holds, declared after the other
            // variables.
            if (position_builtin_.per_vertex_variable_id != 0) {
                return Fail() << "unsupported: multiple Position built-in variables in the same "
                                 "module",
                       false;
            }
            // Only the IDs are noted here. Operand 0 of a variable is its storage class and
            // operand 1 its optional initializer, so an initializer ID of 0 means that there is
            // none.
            position_builtin_.per_vertex_variable_id = id;
            position_builtin_.per_vertex_initializer_id =
                inst.NumInOperands() > 1 ? inst.GetSingleWordInOperand(1) : 0;
            continue;
        }
        const core::AddressSpace declared = enum_converter_.ToAddressSpace(storage_class);
        if (!success_) {
            return false;
        }
        if (!IsModuleScopeAddressSpace(declared)) {
            return Fail() << "invalid SPIR-V storage class " << storage_class
                          << " for module scope variable: " << Print(inst),
                   false;
        }
        const Type* store_type = nullptr;
        auto address_space = core::AddressSpace::kUndefined;
        core::Access access = core::Access::kUndefined;
        if (storage_class == Word(spv::StorageClass::UniformConstant)) {
            // Textures and samplers get their type from HandleTypeOf instead of from the converted
            // pointer, and their access stays undefined.
            store_type = HandleTypeOf(inst);
            if (store_type == nullptr) {
                // The call may have reported its own failure already. The general message is added
                // only when success_ still holds, so that it does not follow a more exact one; the
                // same pattern appears further down.
                if (success_) {
                    Fail() << "unhandled uniform-constant variable: " << Print(inst);
                }
                return false;
            }
            address_space = core::AddressSpace::kHandle;
        } else {
            if (IsArrayOfHandles(inst.type_id())) {
                // A handle variable's array is refused as its handle type is looked for; one in
                // any other memory is refused here, before its type is built.
                return FailArrayOfHandles(inst);
            }
            const Type* ptr = ConvertType(inst.type_id());
            if (ptr == nullptr) {
                if (success_) {
                    Fail() << "internal error: failed to register Kest AST type for SPIR-V type "
                              "with ID: "
                           << inst.type_id();
                }
                return false;
            }
            const auto* pointer = ptr->As<Pointer>();
            if (pointer == nullptr) {
                return Fail() << "variable with ID " << id << " has non-pointer type "
                              << inst.type_id(),
                       false;
            }
            store_type = pointer->type;
            address_space = pointer->address_space;
            access = pointer->access;
        }
        // A copy is passed, so that whatever the conversion does to the type, the declaration
        // below still uses store_type.
        const Type* forced = store_type;
        DecorationAttributes attributes;
        const bool is_pipeline_io = storage_class == Word(spv::StorageClass::Input) ||
                                    storage_class == Word(spv::StorageClass::Output);
        // A false result with success_ intact means a point size variable. The loop goes on, and
        // the variable is dropped further down, after its initializer has been converted and could
        // still fail.
        if (!ConvertDecorationsForVariable(id, &forced, &attributes, false)) {
            if (!success_) {
                return false;
            }
        }
        const ast::Expression* initializer = nullptr;
        const Instruction* initializer_def =
            inst.NumInOperands() > 1 ? DefinitionOf(inst.GetSingleWordInOperand(1)) : nullptr;
        if (address_space == core::AddressSpace::kWorkgroup && initializer_def != nullptr &&
            initializer_def->opcode() == spv::Op::OpConstantNull) {
            // Workgroup memory starts at zero in WGSL, which allows it no initializer.
        } else if (inst.NumInOperands() > 1) {
            TypedExpression init = MakeConstantExpression(inst.GetSingleWordInOperand(1));
            if (!init) {
                if (success_) {
                    Fail() << "unhandled variable initializer: " << Print(inst);
                }
                return false;
            }
            initializer = init.expr;
        }
        if (special_builtins_.count(id) && special_builtins_[id] == Word(spv::BuiltIn::PointSize)) {
            // Nothing in WGSL writes the point size: its variable is left out, and so are the
            // stores to it.
            ignored_variables_.insert(id);
            continue;
        }
        const std::string name = namer_.GetOrMakeName(id);
        kest::Vector<const ast::Attribute*, 2> decl_attributes;
        // Pipeline inputs and outputs become ordinary module variables without attributes.
        // Builtins and locations were already left out by the false argument above, and this test
        // also keeps group and binding off them.
        if (!is_pipeline_io) {
            for (auto* attr : attributes.list) {
                decl_attributes.Push(attr);
            }
        }
        const ast::Var* var = nullptr;
        // WGSL does not let the handle address space be written out, so this form of the
        // declaration leaves it away. Storage is the one form that carries an access mode.
        if (address_space == core::AddressSpace::kHandle) {
            var = builder_.Var(source, name, store_type->Build(builder_), decl_attributes);
        } else if (address_space == core::AddressSpace::kStorage) {
            var = builder_.Var(source, name, store_type->Build(builder_), address_space, access,
                               decl_attributes);
        } else if (initializer != nullptr) {
            // The initializer's type is the variable's.
            var = builder_.Var(source, name, address_space, initializer, decl_attributes);
        } else {
            var = builder_.Var(source, name, store_type->Build(builder_), address_space,
                               decl_attributes);
        }
        builder_.AST()->AddGlobalVariable(var);
        module_variables_[id] = {var, address_space, access};
    }
    if (!success_) {
        return false;
    }
    // Coming last, the position can be declared from the IDs noted during the walk, whichever
    // place the block had among the variables.
    return EmitPositionVariable();
}

// Declares the position as a variable of its own in place of the whole per-vertex block. It needs
// EmitModuleVariables to have walked all variables first, and does nothing when that walk found no
// such block.
bool ASTParser::EmitPositionVariable() {
    const PositionBuiltinInfo& info = position_builtin_;
    const uint32_t id = info.per_vertex_variable_id;
    if (id == 0) {
        return success_;
    }
    // The proposal has to come before GetOrMakeName below, which would otherwise settle on a name
    // without it.
    namer_.ProposeName(id, "gl_Position");
    const ast::Expression* initializer = nullptr;
    if (info.per_vertex_initializer_id != 0) {
        // The initializer covers the whole block, but only the position's part is wanted. With
        // position_member 0, in-operand 0 of the composite is taken and the others are ignored.
        // The bounds test keeps a composite with too few parts from being read past its end.
        const Instruction* composite = DefinitionOf(info.per_vertex_initializer_id);
        if (composite == nullptr ||
            (composite->opcode() != spv::Op::OpConstantComposite &&
             composite->opcode() != spv::Op::OpSpecConstantComposite) ||
            info.position_member >= composite->NumInOperands()) {
            return Fail() << "gl_PerVertex initializer too complex. only OpCompositeConstruct and "
                             "OpSpecConstantComposite are supported: "
                          << (composite ? Print(*composite) : std::string("no definition")),
                   false;
        }
        TypedExpression position =
            MakeConstantExpression(composite->GetSingleWordInOperand(info.position_member));
        if (!position) {
            return false;
        }
        initializer = position.expr;
    }
    // This is the type of the position member itself, not of the block that the SPIR-V variable
    // was declared with.
    const Type* type = ConvertType(info.position_type_id);
    if (type == nullptr) {
        return false;
    }
    const auto address_space = enum_converter_.ToAddressSpace(info.storage_class);
    if (!success_) {
        return false;
    }
    const Source source = SourceOfId(id);
    const std::string name = namer_.GetOrMakeName(id);
    const ast::Var* var = initializer != nullptr
                              ? builder_.Var(source, name, address_space, initializer)
                              : builder_.Var(source, name, type->Build(builder_), address_space);
    builder_.AST()->AddGlobalVariable(var);
    // The entry goes under the ID of the block's variable, so GetModuleVariable with that ID finds
    // the position and not a structure.
    module_variables_[id] = {var, address_space, core::Access::kUndefined};
    return success_;
}

}  // namespace kest::spirv::reader::ast_parser
