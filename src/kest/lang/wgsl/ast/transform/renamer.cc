// Renamer: which identifiers are WGSL's own, the word lists, and the identifier handler.

#include "kest/lang/wgsl/ast/transform/renamer.h"

#include <algorithm>
#include <utility>

#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/transform/renamer_words_autogen.h"
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/type_expression.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"

namespace kest::ast::transform {
namespace {

template <size_t N>
bool InList(const std::array<std::string_view, N>& words, std::string_view name) {
    return std::binary_search(words.begin(), words.end(), name);
}

}  // namespace

/// The state of one Apply.
struct Renamer::State {
    State(const Program& source, ProgramBuilder& builder)
        // Every name of the source is registered first, so that no new name takes one that a
        // kept symbol has, wherever the copy meets it.
        : src(source), b(builder), ctx(&builder, &source, /* auto_clone_symbols */ true) {}

    /// Keeps the name of `name_node` (an identifier, or an expression that holds its name; see
    /// IdentifierExpression::NameNode).
    void Preserve(const Node* name_node) {
        if (name_node != nullptr) {
            preserved.Add(name_node);
        }
    }

    /// Whether a type named `symbol` is one the program declares rather than one of WGSL's.
    bool IsDeclaredType(Symbol symbol) const { return type_names.Contains(symbol); }

    /// Finds the identifiers that name what WGSL itself defines.
    void FindPreserved() {
        for (const TypeDecl* decl : src.AST()->type_decls) {
            type_names.Add(decl->name->symbol);
        }
        for (const Node* node : src.ASTNodes().Objects()) {
            if (auto* accessor = node->As<MemberAccessorExpression>()) {
                auto* value = src.Sem().Get(accessor);
                if (value != nullptr && value->UnwrapLoad()->Is<sem::Swizzle>()) {
                    Preserve(accessor->member);
                    continue;
                }
                auto* object = src.Sem().Get(accessor->object);
                const core::type::Type* type = object != nullptr && object->Type() != nullptr
                                                   ? object->Type()->UnwrapRef()
                                                   : nullptr;
                if (kest::Is<core::type::Struct>(type) && !kest::Is<sem::Struct>(type)) {
                    // A structure of the language, such as a builtin's result.
                    Preserve(accessor->member);
                }
            } else if (auto* attribute = node->As<DiagnosticAttribute>()) {
                PreserveRuleName(attribute->control.rule_name);
            } else if (auto* directive = node->As<DiagnosticDirective>()) {
                PreserveRuleName(directive->control.rule_name);
            } else if (auto* expr = node->As<IdentifierExpression>()) {
                auto* sem_expr = src.Sem().Get<sem::Expression>(expr);
                if (kest::Is<sem::BuiltinEnumExpressionBase>(sem_expr)) {
                    Preserve(expr->NameNode());
                } else if (kest::Is<sem::TypeExpression>(sem_expr) &&
                           !IsDeclaredType(expr->identifier->symbol)) {
                    Preserve(expr->NameNode());
                }
            } else if (auto* call = node->As<CallExpression>()) {
                auto* value = src.Sem().Get(call);
                auto* sem_call =
                    value != nullptr ? value->UnwrapMaterialize()->As<sem::Call>() : nullptr;
                if (sem_call == nullptr) {
                    continue;
                }
                const sem::CallTarget* target = sem_call->Target();
                if (target->Is<sem::BuiltinFn>()) {
                    Preserve(call->target->NameNode());
                } else if (target->IsAnyOf<sem::ValueConversion, sem::ValueConstructor>() &&
                           !IsDeclaredType(call->target->identifier->symbol)) {
                    Preserve(call->target->NameNode());
                }
            }
        }
    }

    void PreserveRuleName(const DiagnosticRuleName* rule_name) {
        if (rule_name != nullptr) {
            Preserve(rule_name->category);
            Preserve(rule_name->name);
        }
    }

    /// The new name of `symbol`, the name of `name_node`; the invalid symbol when it keeps its
    /// name.
    Symbol Renamed(const Node* name_node, Symbol symbol) {
        if (preserved.Contains(name_node)) {
            return Symbol{};
        }
        if (word_list == WordList::kLongNames
                ? symbol.NameView().size() <= max_name_bytes
                : !Clashes(symbol.NameView(), word_list, keep_non_ascii)) {
            return Symbol{};
        }
        if (std::optional<Symbol> found = remappings.Get(symbol)) {
            return *found;
        }
        const Symbol renamed =
            word_list == WordList::kLongNames
                ? NewName(b.Symbols(), LongNameHint(symbol.NameView()), target_words)
                : b.Symbols().New();
        remappings.Add(symbol, renamed);
        order.Push(symbol);
        return renamed;
    }

    /// The copy of an identifier expression that holds its name, renamed when the name is to
    /// change; null to copy it unchanged (an expression of an identifier node is copied with the
    /// node, which Rename below renames).
    const Node* RenameHeld(const IdentifierExpression* expr) {
        if (!expr->identifier.IsHeld()) {
            return nullptr;
        }
        const Symbol renamed = Renamed(expr, expr->identifier.GetSymbol());
        if (!renamed.IsValid()) {
            return nullptr;
        }
        return b.create<IdentifierExpression>(expr->source, renamed);
    }

    /// The copy of `identifier`, renamed when its name is to change; null to copy it unchanged.
    const Identifier* Rename(const Identifier* identifier) {
        const Symbol renamed = Renamed(identifier, identifier->symbol);
        if (!renamed.IsValid()) {
            return nullptr;
        }
        if (auto* templated = identifier->As<TemplatedIdentifier>()) {
            Vector<const Expression*, 3> arguments;
            ctx.ctx.Clone(arguments, templated->arguments);
            return b.create<TemplatedIdentifier>(identifier->source, renamed, std::move(arguments),
                                                 Vector<const Attribute*, 0>{});
        }
        return b.create<Identifier>(identifier->source, renamed);
    }

    const Program& src;
    ProgramBuilder& b;
    program::CloneContext ctx;
    WordList word_list = WordList::kAllSymbols;
    bool keep_non_ascii = false;
    size_t max_name_bytes = 0;
    WordList target_words = WordList::kAllSymbols;
    Hashset<Symbol, 16> type_names;
    Hashset<const Node*, 32> preserved;
    Hashmap<Symbol, Symbol, 32> remappings;
    /// The renamed source symbols, in the order first met.
    Vector<Symbol, 32> order;
};

Renamer::Config::Config(WordList list, bool keep_non_ascii_names)
    : word_list(list), keep_non_ascii(keep_non_ascii_names) {}
Renamer::Config Renamer::Config::LongNames(size_t longest_kept, WordList target) {
    Config config(WordList::kLongNames);
    config.max_name_bytes = longest_kept;
    config.target_words = target;
    return config;
}
Renamer::Config::Config(const Config&) = default;
Renamer::Config::~Config() = default;
Renamer::Config& Renamer::Config::operator=(const Config&) = default;

Renamer::Data::Data(NameMap&& names) : name_map(std::move(names)) {}
Renamer::Data::Data(const Data&) = default;
Renamer::Data::~Data() = default;
Renamer::Data& Renamer::Data::operator=(const Data&) = default;

Renamer::Renamer() = default;
Renamer::~Renamer() = default;

bool Renamer::Clashes(std::string_view name, WordList list, bool keep_non_ascii) {
    if (list == WordList::kAllSymbols || list == WordList::kLongNames) {
        return true;
    }
    const bool non_ascii = std::any_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) >= 128; });
    if (non_ascii) {
        return !keep_non_ascii;
    }
    switch (list) {
        case WordList::kGlsl:
            return name.starts_with("gl_") || name.find("__") != std::string_view::npos ||
                   InList(kGlslWords, name);
        case WordList::kHlsl:
            return InList(kHlslWords, name);
        case WordList::kMsl:
            return InList(kMslWords, name);
        case WordList::kAllSymbols:
        case WordList::kLongNames:
            break;
    }
    return true;  // a value outside the enumeration renames everything
}

std::string_view Renamer::LongNameHint(std::string_view name) {
    size_t end = std::min(name.size(), kLongNameHintBytes);
    while (end > 0 && end < name.size() && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80) {
        end--;
    }
    return name.substr(0, end);
}

Symbol Renamer::NewName(SymbolTable& symbols, std::string_view hint, WordList target) {
    if (target == WordList::kAllSymbols || target == WordList::kLongNames) {
        return symbols.New(hint);
    }
    // The lists hold ASCII words, so a name that is not ASCII is none of them. No word of a list
    // ends in "_" and a number, as every name after the first one made from a hint does, so a
    // second name is the last.
    Symbol symbol = symbols.New(hint);
    while (Clashes(symbol.NameView(), target, /* keep_non_ascii */ true)) {
        symbol = symbols.New(hint);
    }
    return symbol;
}

bool Renamer::HasLongNames(const Program& program, size_t longest_kept) {
    bool found = false;
    program.Symbols().Foreach(
        [&](Symbol symbol) { found = found || symbol.NameView().size() > longest_kept; });
    return found;
}

Transform::ApplyResult Renamer::Apply(const Program& src,
                                      const DataMap& inputs,
                                      DataMap& outputs) const {
    ProgramBuilder b;
    State state(src, b);
    state.FindPreserved();
    if (const Config* config = inputs.Get<Config>()) {
        state.word_list = config->word_list;
        state.keep_non_ascii = config->keep_non_ascii;
        state.max_name_bytes = config->max_name_bytes;
        state.target_words = config->target_words;
    }
    if (state.word_list == WordList::kLongNames) {
        for (const Function* function : src.AST()->functions) {
            if (function->IsEntryPoint()) {
                state.Preserve(function->name);
            }
        }
    }

    state.ctx.ctx.ReplaceAll(
        [&state](const Identifier* identifier) -> const Node* { return state.Rename(identifier); });
    state.ctx.ctx.ReplaceAll([&state](const IdentifierExpression* expr) -> const Node* {
        return state.RenameHeld(expr);
    });
    state.ctx.Clone();

    Data::NameMap names;
    for (Symbol symbol : state.order) {
        names[symbol.Name()] = state.remappings.Get(symbol)->Name();
    }
    outputs.Add<Data>(std::move(names));
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
