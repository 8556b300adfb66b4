// Tests of an identifier's 4-byte symbol: it reads back exactly the symbol it was made with,
// whether its entry lies near the identifier or gigabytes away (kept among its origin's
// children), and a clone reads its own table's symbol.

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"

namespace kest::ast {
namespace {

constexpr uintptr_t kGiB = uintptr_t{1} << 30;

/// A page mapped about `distance` bytes from `near` (before it when `before`), or null when the
/// system put it elsewhere.
void* MapPageNear(const void* near, uintptr_t distance, bool before) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(near);
    const uintptr_t wanted = (before ? at - distance : at + distance) & ~uintptr_t{0xFFFF};
    void* page = mmap(reinterpret_cast<void*>(wanted), 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    return page == MAP_FAILED ? nullptr : page;
}

/// Checks every way of reading `identifier`'s symbol against `symbol`, and against `later`, a
/// symbol of the same table with a greater id.
void ExpectReadsBack(const Identifier* identifier, Symbol symbol, Symbol later) {
    EXPECT_EQ(identifier->symbol.Get(), symbol);
    const Symbol read = identifier->symbol;
    EXPECT_EQ(read, symbol);
    EXPECT_TRUE(identifier->symbol == symbol);
    EXPECT_TRUE(symbol == identifier->symbol);
    EXPECT_FALSE(identifier->symbol != symbol);
    EXPECT_TRUE(identifier->symbol != later);
    EXPECT_TRUE(identifier->symbol < later);
    EXPECT_FALSE(identifier->symbol < symbol);
    EXPECT_EQ(identifier->symbol.Id(), symbol.Id());
    EXPECT_EQ(identifier->symbol.Generation(), symbol.Generation());
    EXPECT_EQ(GenerationIDOf(identifier->symbol), symbol.Generation());
    EXPECT_EQ(identifier->symbol.Name(), symbol.Name());
    EXPECT_EQ(identifier->symbol.NameView().data(), symbol.NameView().data());
    EXPECT_EQ(identifier->symbol.HashCode(), symbol.HashCode());
    EXPECT_EQ(identifier->symbol.IsValid(), symbol.IsValid());
    EXPECT_EQ(static_cast<bool>(identifier->symbol), static_cast<bool>(symbol));
}

using IdentifierTest = AstTest;

// Wherever the identifier lies from its symbol's entry - in the arena, on the stack, mapped
// within 8 GiB before or after the entry, or past that (then kept among the children of its
// origin) - it reads back its symbol, through every way of reading.
TEST_F(IdentifierTest, ASymbolReadsBackWhereverItsEntryLies) {
    const Symbol symbol = b.Symbols().Register("far");
    const Symbol later = b.Symbols().Register("later");
    const NodeGeneration generation = b.Ident(Source{}, "first")->generation_id;
    const void* entry = symbol_detail::EntryAccess::Of(symbol);

    enum class Kept { kNo, kYes, kEither };
    struct Case {
        const char* name;
        const Identifier* identifier;
        Kept kept;
        void* page = nullptr;
    };
    std::vector<Case> cases;
    cases.push_back({"in the arena", b.Ident(Source{}, symbol), Kept::kEither});
    const Identifier on_stack(generation, NodeID{1000}, PackedRange{}, symbol);
    cases.push_back({"on the stack", &on_stack, Kept::kEither});
    struct Mapped {
        const char* name;
        uintptr_t distance;
        bool before;
        Kept kept;
    };
    const Mapped mapped[] = {
        {"3 GiB after", 3 * kGiB, false, Kept::kNo},
        {"3 GiB before", 3 * kGiB, true, Kept::kNo},
        {"7.5 GiB after", 15 * kGiB / 2, false, Kept::kNo},
        {"7.5 GiB before", 15 * kGiB / 2, true, Kept::kNo},
        {"8.5 GiB after", 17 * kGiB / 2, false, Kept::kYes},
        {"8.5 GiB before", 17 * kGiB / 2, true, Kept::kYes},
        {"40 GiB after", 40 * kGiB, false, Kept::kYes},
    };
    NodeID next_id{1001};
    for (const Mapped& m : mapped) {
        if (void* page = MapPageNear(entry, m.distance, m.before)) {
            auto* identifier = new (page) Identifier(generation, next_id, PackedRange{}, symbol);
            next_id.value++;
            cases.push_back({m.name, identifier, m.kept, page});
        }
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectReadsBack(c.identifier, symbol, later);
        if (c.kept != Kept::kEither) {
            EXPECT_EQ(c.identifier->symbol.IsKept(), c.kept == Kept::kYes);
        }
    }
    EXPECT_THAT(Errors(), testing::IsEmpty());

    for (const Case& c : cases) {
        if (c.page != nullptr) {
            c.identifier->~Identifier();
            munmap(c.page, 4096);
        }
    }
}

// Identifiers of several symbols, all kept for one origin, each read back their own; so do
// templated identifiers of the same symbols, whose symbol lies where a plain identifier's does.
TEST_F(IdentifierTest, KeptSymbolsOfOneOriginStayApart) {
    const NodeGeneration generation = b.Ident(Source{}, "first")->generation_id;
    const char* names[] = {"a", "bb", "ccc", "a_longer_name_than_sixteen"};
    std::vector<Symbol> symbols;
    for (const char* name : names) {
        symbols.push_back(b.Symbols().Register(name));
    }
    const Symbol after_all = b.Symbols().Register("after_all");
    void* page = MapPageNear(symbol_detail::EntryAccess::Of(symbols[0]), 40 * kGiB, false);
    if (page == nullptr) {
        GTEST_SKIP() << "no page could be mapped 40 GiB away";
    }
    auto* far = static_cast<Identifier*>(page);
    for (size_t i = 0; i < symbols.size(); i++) {
        new (&far[i]) Identifier(generation, NodeID{static_cast<uint32_t>(2000 + i)}, PackedRange{},
                                 symbols[i]);
    }
    for (size_t i = 0; i < symbols.size(); i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(far[i].symbol.IsKept());
        ExpectReadsBack(&far[i], symbols[i], after_all);
        const Identifier* templated = b.Ident(Source{}, names[i], b.Expr(1));
        ASSERT_TRUE(templated->Is<TemplatedIdentifier>());
        ExpectReadsBack(templated, symbols[i], after_all);
    }
    for (size_t i = 0; i < symbols.size(); i++) {
        far[i].~Identifier();
    }
    munmap(page, 4096);
    EXPECT_THAT(Errors(), testing::IsEmpty());
}

// A symbol made outside any table reads back as itself; the invalid symbol is an internal
// compiler error, after which the identifier reads it back as invalid.
TEST_F(IdentifierTest, SymbolsOutsideATable) {
    const Symbol outside(7, GenerationID{}, "outside");
    const Symbol greater(8, GenerationID{}, "greater");
    ExpectReadsBack(b.Ident(Source{}, outside), outside, greater);
    EXPECT_THAT(Errors(), testing::IsEmpty());

    const Identifier* invalid = b.Ident(Source{}, Symbol{});
    EXPECT_FALSE(invalid->symbol.IsValid());
    EXPECT_EQ(invalid->symbol.Get(), Symbol{});
    EXPECT_EQ(invalid->symbol.Name(), "");
    const std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "KEST_ASSERT(symbol.IsValid())");
}

// A clone's identifiers, plain and templated, read the symbols of the clone's own table.
TEST_F(IdentifierTest, ACloneReadsItsOwnTablesSymbol) {
    const Identifier* plain = b.Ident(At(2, 1, 4), "a");
    const Identifier* templated = b.Ident(Source{}, "vec2", b.Expr(2));
    Builder dst;
    dst.Symbols().Register("taken_first");
    CloneContext ctx(&dst, b.ID());
    for (const Identifier* identifier : {plain, templated}) {
        SCOPED_TRACE(identifier->symbol.Name());
        const Identifier* copy = ctx.Clone(identifier);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->generation_id, dst.ID());
        EXPECT_EQ(copy->symbol.Generation(), dst.ID());
        EXPECT_EQ(copy->symbol.Name(), identifier->symbol.Name());
        EXPECT_EQ(copy->symbol.Get(), dst.Symbols().Find(identifier->symbol.NameView()));
        EXPECT_EQ(copy->Is<TemplatedIdentifier>(), identifier->Is<TemplatedIdentifier>());
    }
    EXPECT_THAT(Errors(), testing::IsEmpty());
}

}  // namespace
}  // namespace kest::ast
