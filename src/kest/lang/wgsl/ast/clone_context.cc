// ast::CloneContext: recording edits, applying them while cloning, and checked casts of copies.

#include "kest/lang/wgsl/ast/clone_context.h"

#include <algorithm>

#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::ast {
namespace {

/// Symbols of larger ids than this are copied through a map rather than a table by id.
constexpr uint32_t kMaxIndexedSymbolId = 1u << 20;

/// The expressions whose Clone copies a chain: each has one first operand that may be of the
/// same family again, and the parser builds arbitrarily long runs of them without nesting.
[[gnu::always_inline]] inline const Expression* ChainOperand(const Expression* link) {
    // Classes are told apart by the address of their record, so these comparisons match the exact
    // class and not one derived from it.
    const ClassInfo* record = &link->ClassRecord();
    if (record == &ClassInfo::Of<BinaryExpression>()) {
        return static_cast<const BinaryExpression*>(link)->lhs;
    }
    if (record == &ClassInfo::Of<IndexAccessorExpression>() ||
        record == &ClassInfo::Of<MemberAccessorExpression>()) {
        return static_cast<const AccessorExpression*>(link)->object;
    }
    // Whatever is left is taken for a unary operation without a check. A caller must pass one of
    // the four classes that IsChainLink accepts.
    return static_cast<const UnaryOpExpression*>(link)->expr;
}

// Accepts the same four classes that ChainOperand and FinishChainLink handle. A class added here
// alone would fall through to their last cast and be treated as a unary operation.
bool IsChainLink(const Node* node) {
    const ClassInfo* record = &node->ClassRecord();
    return record == &ClassInfo::Of<BinaryExpression>() ||
           record == &ClassInfo::Of<IndexAccessorExpression>() ||
           record == &ClassInfo::Of<MemberAccessorExpression>() ||
           record == &ClassInfo::Of<UnaryOpExpression>();
}

// Builds the copy of one link around its operand's finished copy. Each class needs its own cast
// here, even the two accessors that share a base in ChainOperand, because CloneWithFirstChild is
// called on the concrete class.
const Node* FinishChainLink(CloneContext& ctx, const Expression* link, const Expression* operand) {
    const ClassInfo* record = &link->ClassRecord();
    if (record == &ClassInfo::Of<BinaryExpression>()) {
        return static_cast<const BinaryExpression*>(link)->CloneWithFirstChild(ctx, operand);
    }
    if (record == &ClassInfo::Of<IndexAccessorExpression>()) {
        return static_cast<const IndexAccessorExpression*>(link)->CloneWithFirstChild(ctx, operand);
    }
    if (record == &ClassInfo::Of<MemberAccessorExpression>()) {
        return static_cast<const MemberAccessorExpression*>(link)->CloneWithFirstChild(ctx,
                                                                                       operand);
    }
    return static_cast<const UnaryOpExpression*>(link)->CloneWithFirstChild(ctx, operand);
}

}  // namespace

CloneContext::CloneContext(Builder* dst, GenerationID src_id) : dst(dst), src_id(src_id) {}

void CloneContext::SourcePrefetcher::Follow(uintptr_t address) {
    // The mask rounds the address down to the start of its line, which needs kLineBytes to be a
    // power of two.
    const uintptr_t line = address & ~(kLineBytes - 1);
    // The stretch begins somewhat before the node. Near address zero it is clamped, as the
    // unsigned subtraction would wrap around.
    stretch_begin_ = line > kBackOff ? line - kBackOff : 0;
    cursor_.Reset(stretch_begin_, stretch_begin_ + kStretchBytes);
    cursor_.Ask<kLead>();
}

CloneContext::~CloneContext() = default;

// The steps every copy of a node takes are defined here first and inlined into the loops below;
// only what a registered edit or a failed check asks for is out of line.

void CloneContext::CheckSourceGeneration(const Node* object) {
    // Slow step of PrepareCloneInline, taken when a node's origin differs from the remembered one.
    // A matching generation stores its origin, so later nodes of that origin pass on one
    // comparison. A mismatch leaves the remembered origin alone, and the next such node is checked
    // again.
    const NodeGeneration generation = GenerationIDOf(object);
    if (generation != src_id) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(src_id, object);
    } else {
        src_origin_ = generation.Origin();
    }
}

// Counterpart of CheckSourceGeneration for finished copies, measured against the destination
// builder and remembered in dst_origin_.
void CloneContext::CheckCopyGeneration(const Node* out) {
    const NodeGeneration generation = GenerationIDOf(out);
    if (generation != GenerationIDOf(dst)) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(dst, out);
    } else {
        dst_origin_ = generation.Origin();
    }
}

// Returns true when `out` already holds the final result, which is null for a null object or else
// what an edit supplied. On false the caller has to run the object's own Clone.
inline bool CloneContext::PrepareCloneInline(const Node* object, const Node*& out) {
    if (GenerationIDOf(object).Origin() != src_origin_) [[unlikely]] {
        CheckSourceGeneration(object);
    }
    if (object == nullptr) {
        out = nullptr;
        return true;
    }
    source_prefetcher_.Step(object);
    if (!MayBeReplaced(object)) [[likely]] {
        if (type_replacers_.IsEmpty()) [[likely]] {
            return false;
        }
        // The class's remembered choice, when it is "no replacer", is what CloneByEdits finds.
        const ClassInfo& record = object->ClassRecord();
        // The slot may hold the choice of another class, so the stored record is compared before
        // the index is believed.
        const TypeReplacerChoice& choice = TypeReplacerChoiceOf(record);
        if (choice.record == &record && choice.index == kNoTypeReplacer) {
            return false;
        }
    }
    return CloneByEdits(object, out);
}

// Lets null through whatever class is expected. With `exact` the class itself must match;
// otherwise a derived class is accepted too. A mismatch is reported and gives null, so a node of
// the wrong class is not handed on.
inline const Node* CloneContext::CheckedCastInline(const Node* out,
                                                   const ClassInfo& expected,
                                                   bool exact) {
    if (out == nullptr) {
        return nullptr;
    }
    const ClassInfo& record = out->ClassRecord();
    // A copy is mostly of a class derived directly from the expected one: its record's base
    // tells it before the walk up the bases.
    if (exact ? &record == &expected : (record.base == &expected || record.Is(&expected)))
        [[likely]] {
        return out;
    }
    CheckedCastFailure(out, expected);
    return nullptr;
}

inline const Node* CloneContext::CheckedCopyInline(const Node* out,
                                                   const ClassInfo& expected,
                                                   bool exact) {
    if (out == nullptr) {
        return nullptr;
    }
    out = CheckedCastInline(out, expected, exact);
    if (GenerationIDOf(out).Origin() != dst_origin_) [[unlikely]] {
        CheckCopyGeneration(out);
    }
    return out;
}

bool CloneContext::PrepareClone(const Node* object, const Node*& out) {
    return PrepareCloneInline(object, out);
}

// An identifier that is not held has a node, which is cloned like others. For a held one a new
// Identifier is created straight from its source and symbol, without passing through PrepareClone,
// so replacements and type replacers are not consulted for it.
const Identifier* CloneContext::Clone(const ExpressionIdentifier& identifier) {
    if (!identifier.IsHeld()) {
        return Clone(identifier.Node());
    }
    const IdentifierView view = identifier.View();
    return dst->create<Identifier>(view.source, Clone(view.symbol));
}

// Edits come first and the node's own Clone second. Either result goes through the same class and
// generation checks, so a replacement is held to the rules of a plain copy.
const Node* CloneContext::CloneTyped(const Node* object, const ClassInfo& expected, bool exact) {
    const Node* out = nullptr;
    if (!PrepareCloneInline(object, out)) {
        out = object->Clone(*this);
    }
    return CheckedCopyInline(out, expected, exact);
}

// Skips the edits registered for `a` itself, while children that its Clone copies through this
// context can still be edited. A replacer can thus copy the node it was called for without being
// called for it again.
const Node* CloneContext::CloneWithoutReplacementTyped(const Node* a,
                                                       const ClassInfo& expected,
                                                       bool exact) {
    if (a == nullptr) {
        return nullptr;
    }
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(src_id, a);
    const Node* copy = a->Clone(*this);
    return copy != nullptr ? CheckedCast(copy, expected, exact) : nullptr;
}

// Looks for a replacement of this very node before the type replacers, so the more specific edit
// wins. The two treat null differently: a null from a node's supplier is the result and drops the
// node, whereas a null from a type replacer means that it declines.
bool CloneContext::CloneByEdits(const Node* object, const Node*& out) {
    if (MayBeReplaced(object)) {
        if (NodeSupplier* found = replacements_.Find(object).Get()) {
            // The supplier may register edits, which can move the stored one.
            NodeSupplier supplier = *found;
            out = supplier();
            return true;
        }
    }
    if (type_replacers_.IsEmpty()) {
        return false;
    }
    // The first matching replacer decides; declining leaves the node to its own Clone.
    const uint32_t index = TypeReplacerIndex(object->ClassRecord());
    if (index == kNoTypeReplacer) {
        return false;
    }
    // Called through a copy of the function, since a replacer may register another one and the
    // growing vector can move the stored function.
    auto replacer = type_replacers_.begin()[index].fn;
    if (const Node* replacement = replacer(object)) {
        out = replacement;
        return true;
    }
    return false;
}

// Finds the replacer for a class and remembers the answer, including that there is none. Later
// nodes of the class then need no walk over the replacers until another class takes the slot or a
// replacer is added.
uint32_t CloneContext::TypeReplacerIndex(const ClassInfo& record) {
    TypeReplacerChoice& choice = TypeReplacerChoiceOf(record);
    if (choice.record == &record) {
        return choice.index;
    }
    uint32_t index = kNoTypeReplacer;
    // At most one entry can match: AddTypeReplacer turns away a type that is a base of, derived
    // from or equal to one already present.
    for (size_t i = 0; i < type_replacers_.Length(); i++) {
        if (record.Is(type_replacers_.begin()[i].type)) {
            index = static_cast<uint32_t>(i);
            break;
        }
    }
    choice = TypeReplacerChoice{&record, index};
    return index;
}

const Node* CloneContext::CheckedCast(const Node* out, const ClassInfo& expected, bool exact) {
    return CheckedCastInline(out, expected, exact);
}

const Node* CloneContext::CheckedCopy(const Node* out, const ClassInfo& expected, bool exact) {
    return CheckedCopyInline(out, expected, exact);
}

void CloneContext::CheckedCastFailure(const Node* got, const ClassInfo& expected) {
    KEST_ICE << "Cloned object was not of the expected type\n"
             << "got:      " << got->ClassRecord().name << "\n"
             << "expected: " << expected.name;
}

// Copies a run of first operands with a loop, so its length does not use up the call stack. For `a
// + b + c` the links pushed are the whole sum and then `a + b`. The leaf `a` is cloned, `a + b` is
// rebuilt around that copy, and the whole sum is rebuilt last.
const Expression* CloneContext::CloneExpressionChain(const Expression* head) {
    // Each entry waits for the copy of its first operand. The head's own typed clone (checks and
    // edits) was run by whoever asked for its copy; every deeper link gets the same treatment
    // here, at the moment recursion would have reached it.
    Vector<const Expression*, 16> links;
    links.Push(head);
    const Node* copy = nullptr;
    const Expression* operand = ChainOperand(head);
    while (true) {
        // A null or replaced operand ends the descent. Its result becomes the innermost copy and
        // the source nodes below it are not visited from here.
        if (PrepareCloneInline(operand, copy)) {
            break;
        }
        if (IsChainLink(operand)) {
            links.Push(operand);
            operand = ChainOperand(operand);
            continue;
        }
        copy = operand->Clone(*this);
        break;
    }
    // Links come off deepest first, so each finds the copy of its operand ready in `copy`. The
    // operand's copy is checked before use; the head's own copy is returned unchecked for the
    // caller to check.
    while (!links.IsEmpty()) {
        const Expression* link = links.Pop();
        auto* operand_copy = static_cast<const Expression*>(
            CheckedCopyInline(copy, ClassInfo::Of<Expression>(), /* exact */ false));
        copy = FinishChainLink(*this, link, operand_copy);
    }
    return static_cast<const Expression*>(copy);
}

// Makes the destination's symbol for one that has no copy yet and records the pair, so that later
// uses of the symbol get the same copy. An invalid symbol stays invalid and takes no slot.
Symbol CloneContext::CloneNewSymbol(Symbol symbol) {
    if (!symbol.IsValid()) {
        return Symbol{};
    }
    SymbolCopy* copy = SymbolSlot(symbol);
    if (copy == nullptr) [[unlikely]] {
        return other_symbols_.GetOrCreate(symbol,
                                          [&] { return dst->Symbols().New(symbol.NameView()); });
    }
    // Clone found no copy in the slot, so it is made here.
    copy->from = symbol;
    copy->to = dst->Symbols().New(symbol.NameView());
    return copy->to;
}

void CloneContext::CloneSymbols(const SymbolTable& symbols) {
    // Room for every id at once, rather than growing with the ids as they come.
    uint32_t highest = 0;
    // A first pass finds the highest id, so the table is resized once. A highest id of 999 gives
    // an empty table 1000 entries, as id 0 has a slot too. At kMaxIndexedSymbolId or above nothing
    // is reserved, and SymbolSlot grows the table for the smaller ids.
    symbols.Foreach([&](Symbol symbol) { highest = std::max(highest, symbol.Id()); });
    if (highest < kMaxIndexedSymbolId && highest >= symbols_by_id_.Length()) {
        symbols_by_id_.Resize(size_t{highest} + 1);
    }
    dst->Symbols().RegisterAll(symbols, [&](Symbol symbol, Symbol copy) {
        if (SymbolCopy* slot = SymbolSlot(symbol)) [[likely]] {
            *slot = SymbolCopy{symbol, copy};
        } else {
            other_symbols_.Add(symbol, copy);
        }
    });
}

// Returns null for an id that belongs in the map. The pointer is good until the next call that
// grows the table, since resizing can move the slots.
CloneContext::SymbolCopy* CloneContext::SymbolSlot(Symbol symbol) {
    const uint32_t id = symbol.Id();
    if (id >= kMaxIndexedSymbolId) {
        return nullptr;
    }
    if (id >= symbols_by_id_.Length()) {
        // Doubling keeps repeated growth cheap, and `id + 1` covers a jump beyond that. With 64
        // entries, id 100 gives max(101, 128) = 128 and id 500 gives 501.
        symbols_by_id_.Resize(std::max<size_t>(id + 1, 2 * symbols_by_id_.Length()));
    }
    return &symbols_by_id_[id];
}

Type CloneContext::Clone(const Type& type) {
    return Type{Clone(type.expr)};
}

void CloneContext::CloneVector(const void* from,
                               size_t count,
                               ElementFn element,
                               void* to,
                               AppendFn append,
                               const ClassInfo& expected,
                               bool exact) {
    // Most copies register no vector edit at all: they need no look-up until one appears.
    size_t next = 0;
    if (vector_edits_.IsEmpty()) {
        while (next < count) {
            // The next element lies beyond the current one's subtree in the source's arena; it
            // is fetched while the current one is copied.
            if (next + 1 < count) {
                __builtin_prefetch(element(from, next + 1));
            }
            // `next` is advanced before the element is cloned, so on leaving the loop it counts
            // the elements already appended.
            append(to, CloneTyped(element(from, next++), expected, exact));
            // Cloning an element can run a supplier or replacer that registers edits, possibly for
            // this very vector. The rest then needs the path with look-ups.
            if (!vector_edits_.IsEmpty()) [[unlikely]] {
                break;
            }
        }
        if (vector_edits_.IsEmpty()) {
            return;
        }
    }

    auto record = vector_edits_.Find(from);

    // Emits the suppliers of one list, found afresh before each call: a supplier may register
    // further edits, which can move the record and the lists it holds.
    auto emit = [&](auto&& list_of) {
        // The list is walked by index and its length read again each round, so suppliers added to
        // it meanwhile are emitted as well.
        for (size_t i = 0;; i++) {
            VectorEdits* edits = record.Get();
            if (edits == nullptr) {
                return;
            }
            const Vector<NodeSupplier, 4>* list = list_of(*edits);
            if (list == nullptr || i >= list->Length()) {
                return;
            }
            NodeSupplier supplier = list->begin()[i];
            append(to, CheckedCast(supplier(), expected, exact));
        }
    };
    auto after = [&](const Node* object) {
        emit([object](VectorEdits& edits) { return edits.insertions_after.Find(object).Get(); });
    };
    auto front = [](VectorEdits& edits) { return &edits.front_insertions; };
    auto back = [](VectorEdits& edits) { return &edits.back_insertions; };

    // Edits known from the start apply in full. For elements A and B with F at the front, A
    // removed, Y after A and X before B, the result is F, Y, X, B: insertions around a removed
    // element are kept.
    if (next == 0 && record.Get() != nullptr) {
        emit(front);
        for (size_t i = 0; i < count; i++) {
            const Node* object = element(from, i);
            emit([object](VectorEdits& edits) {
                return edits.insertions_before.Find(object).Get();
            });
            // Looked up again because the suppliers just run may have changed the record, or
            // removed this element.
            VectorEdits* edits = record.Get();
            if (edits == nullptr || !edits->removals.Contains(object)) {
                append(to, CloneTyped(object, expected, exact));
            }
            after(object);
        }
        emit(back);
        return;
    }

    // No edits for this vector when its copy began. Insertions after an element and at the back
    // registered meanwhile still apply to what is not yet emitted; the others come too late.
    if (next > 0) {
        // The last element of the fast loop was appended without a look at its insertions, which
        // may have been registered during its own copy. If edits appear while element 0 of 3 is
        // copied, `next` is 1: insertions after element 0 come first, then elements 1 and 2.
        after(element(from, next - 1));
    }
    for (size_t i = next; i < count; i++) {
        const Node* object = element(from, i);
        append(to, CloneTyped(object, expected, exact));
        after(object);
    }
    emit(back);
}

// The same `with` node is given for each reference to `what`, and a later call for `what`
// overrides an earlier one.
void CloneContext::ReplaceWithNode(const Node* what, const Node* with) {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(src_id, what);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(dst, with);
    NoteReplaced(what);
    replacements_.Replace(what, NodeSupplier([with] { return with; }));
}

// The supplier runs anew each time `what` is cloned, so it can produce a separate node for each
// reference.
void CloneContext::ReplaceWithSupplier(const Node* what, NodeSupplier&& supplier) {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(src_id, what);
    NoteReplaced(what);
    replacements_.Replace(what, std::move(supplier));
}

CloneContext::NodeSupplier CloneContext::TakeReplacement(const Node* what) {
    NodeSupplier taken;
    if (NodeSupplier* found = replacements_.Find(what).Get()) {
        // Moved out before the entry is removed, as removal ends the stored supplier. The mark
        // left by NoteReplaced stays set, which costs a look-up in CloneByEdits that finds
        // nothing. Without an entry the result is an empty supplier.
        taken = std::move(*found);
        replacements_.Remove(what);
    }
    return taken;
}

void CloneContext::NoteReplaced(const Node* what) {
    if (what == nullptr) {
        // A null node is never looked up: its copy is null.
        return;
    }
    // One bit is kept per node id, 64 to a word. Id 130 falls in word 2, bit 2, so a table of 2
    // words grows to max(3, 4) = 4.
    const uint32_t id = what->node_id.value;
    const size_t word = id / 64;
    if (word >= replaced_ids_.Length()) {
        replaced_ids_.Resize(std::max<size_t>(word + 1, 2 * replaced_ids_.Length()));
    }
    replaced_ids_.begin()[word] |= uint64_t{1} << (id % 64);
}

void CloneContext::AddTypeReplacer(const ClassInfo* type,
                                   std::function<const Node*(const Node*)>&& fn) {
    for (const TypeReplacer& existing : type_replacers_) {
        // Tested in both directions, so neither a base nor a derived class of a handled type gets
        // a second replacer, and the choice for a node does not depend on the order of
        // registration.
        if (existing.type->Is(type) || type->Is(existing.type)) {
            KEST_ICE << "ReplaceAll() called with a handler for type " << type->name
                     << " that is already handled by a handler for type " << existing.type->name;
            return;
        }
    }
    type_replacers_.Push(TypeReplacer{type, std::move(fn)});
    // Remembered choices, above all those of no replacer, would keep the new one from being found.
    type_replacer_choices_.fill(TypeReplacerChoice{});
}

// True for a handled type and for classes derived from it. A replacer for a class derived from
// `type` does not count.
bool CloneContext::HasTypeReplacerFor(const ClassInfo& type) const {
    for (const TypeReplacer& replacer : type_replacers_) {
        if (type.Is(replacer.type)) {
            return true;
        }
    }
    return false;
}

// The caller finds out whether the vector holds the object. Removals go by node rather than
// position, so a node listed twice is left out at both places.
void CloneContext::RecordRemoval(const void* vector, const Node* object, bool contained) {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(src_id, object);
    if (!contained) {
        KEST_ICE << "CloneContext::Remove() vector does not contain object";
        return;
    }
    EditsOf(vector).removals.Add(object);
}

// Insertions are emitted in the order of the calls: X and then Y at the front gives X, Y ahead of
// the elements.
void CloneContext::RecordInsertFront(const void* vector, const Node* object) {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(dst, object);
    EditsOf(vector).front_insertions.Push(NodeSupplier([object] { return object; }));
}

void CloneContext::RecordInsertBack(const void* vector, const Node* object) {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(dst, object);
    EditsOf(vector).back_insertions.Push(NodeSupplier([object] { return object; }));
}

bool CloneContext::IndexedContains(const void* vector,
                                   size_t length,
                                   const Node* wanted,
                                   ElementFn element) {
    // Kept per vector address. The first check counts to 1 and scans, the second reaches 2 and
    // builds the index, and later checks leave the count alone and reuse it.
    ElementIndices& indices = *element_indices_.GetOrAddDefault(vector);
    // A vector checked once, as most are, is scanned rather than indexed.
    if (indices.checks < 2 && ++indices.checks == 2) {
        for (size_t i = 0; i < length; ++i) {
            indices.index_of.Add(element(vector, i), i);
        }
    }
    if (const size_t* hint = indices.index_of.Find(wanted).Get()) {
        // A stored position is merely a hint, as the vector may have changed since. It counts when
        // that place still holds the wanted node; otherwise the scan below decides and stores the
        // new position.
        if (*hint < length && element(vector, *hint) == wanted) {
            return true;
        }
    }
    for (size_t i = 0; i < length; ++i) {
        if (element(vector, i) == wanted) {
            indices.index_of.Replace(wanted, i);
            return true;
        }
    }
    return false;
}

void CloneContext::RecordInsertBefore(const void* vector,
                                      const Node* before,
                                      const Node* object,
                                      bool contained) {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(src_id, before);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(dst, object);
    if (!contained) {
        KEST_ICE << "CloneContext::InsertBefore() vector does not contain before";
        return;
    }
    // Filed under the element, not its index, so the insertion stays beside its element whatever
    // else is inserted or removed.
    SupplierListOf(EditsOf(vector).insertions_before, before).Push(NodeSupplier([object] {
        return object;
    }));
}

void CloneContext::RecordInsertAfter(const void* vector,
                                     const Node* after,
                                     const Node* object,
                                     bool contained) {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(src_id, after);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(dst, object);
    if (!contained) {
        KEST_ICE << "CloneContext::InsertAfter() vector does not contain after";
        return;
    }
    SupplierListOf(EditsOf(vector).insertions_after, after).Push(NodeSupplier([object] {
        return object;
    }));
}

// Adds an empty record when the vector has none, which also takes CloneVector off its fast loop.
// Use the reference at once: adding another vector's record can move it.
CloneContext::VectorEdits& CloneContext::EditsOf(const void* vector) {
    return *vector_edits_.GetOrAddDefault(vector);
}

Vector<CloneContext::NodeSupplier, 4>& CloneContext::SupplierListOf(
    Hashmap<const Node*, Vector<NodeSupplier, 4>, 4>& lists,
    const Node* element) {
    return *lists.GetOrAddDefault(element);
}

}  // namespace kest::ast
