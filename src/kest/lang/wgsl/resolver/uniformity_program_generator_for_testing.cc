// For tests and tools: random WGSL programs that exercise the uniformity analysis, one per seed.

#include "kest/lang/wgsl/resolver/uniformity_program_generator_for_testing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kest::wgsl::resolver {
namespace {

// --- Random numbers ------------------------------------------------------------------------------

/// splitmix64, with choices made by remainder: the standard engines are portable but their
/// distributions are not, and a seed must name one text everywhere.
class Random {
  public:
    // The class holds nothing but this one word, so two instances built from equal seeds give
    // equal sequences for as long as their callers draw in the same order.
    explicit Random(uint64_t seed) : state_(seed) {}

    // One step adds a fixed odd constant to the state and mixes a copy of it. The unsigned
    // arithmetic wraps by definition, so the result is the same on every platform. Every choice in
    // this file passes through here, so one draw added, dropped or moved changes the rest of that
    // seed's program.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    /// A number in [0, count).
    uint32_t Below(uint32_t count) { return static_cast<uint32_t>(Next() % count); }

    /// A number in [low, high].
    int32_t Between(int32_t low, int32_t high) {
        // The span is turned into a count and shifted. Between(-3, 9) has 9 + 3 + 1 = 13 values,
        // so Below gives 0 to 12 and the result runs from -3 to 9. `high` must not be less than
        // `low`.
        return low + static_cast<int32_t>(Below(static_cast<uint32_t>(high - low + 1)));
    }

    // Below(100) gives 0 to 99, so Percent(0) is never true and Percent(100) always is. A draw is
    // spent either way, but a caller that writes `x && Percent(n)` spends none when `x` is false.
    bool Percent(uint32_t percent) { return Below(100) < percent; }

    // Gives a reference into `items`, so the array must outlive the use of the result; the callers
    // pass static or namespace-scope tables.
    template <typename T, size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Below(N)];
    }

    // `items` must not be empty, since Below(0) would take a remainder by zero. Callers test for
    // emptiness first and choose some other text or statement instead.
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[Below(static_cast<uint32_t>(items.size()))];
    }

  private:
    uint64_t state_;
};

// --- Program shape -------------------------------------------------------------------------------

enum class Stage : uint8_t { kCompute, kFragment };

// What a name may be used for in generated text. InScope filters by exactly one kind, so code that
// can use several kinds, such as Atom, asks once for each.
enum class NameKind : uint8_t {
    /// An `i32` that may be assigned and whose address may be taken.
    kI32Variable,
    /// An `i32` that can only be read: a `let` or a value parameter.
    kI32Value,
    /// A `ptr<function, i32>`: a pointer `let` or a pointer parameter.
    kI32Pointer,
    // A `vec4<i32>` variable, read and written by lane or by index, and passed whole by pointer to
    // helpers such as `setx`.
    kVectorVariable,
    // An `array<i32, 4>` variable. The length of 4 is relied on by Index and by the element
    // pointers that PointerArgument builds.
    kArrayVariable,
};

// One entry of a scope. For `let p5 = &a3[2];` the text is "p5", the kind kI32Pointer, the root
// "a3" and `subset` true, so "p5" and "&a3[1]" are seen to share memory although their texts
// differ.
struct Name {
    std::string text;
    NameKind kind;
    /// The variable whose memory the name designates; two pointer arguments of one call must not
    /// share it.
    std::string root;
    /// A pointer to an element of `root`, which only the extension of full pointer parameters
    /// lets a call take.
    bool subset = false;
};

// What a `return` in the function being written must carry. Jump reads it for returns in the
// middle of a body, while RandomHelper and EntryPoint write the final return themselves.
enum class ReturnKind : uint8_t { kNone, kI32, kVec4F32 };

/// A generated helper that later functions may call.
struct Helper {
    std::string name;
    /// Per parameter: whether it is a `ptr<function, i32>` (otherwise an `i32`).
    std::vector<bool> pointer_params;
    // Decides where a call may stand: Atom uses only helpers that give an `i32`, while
    // CallStatement takes any helper and assigns the result when there is one.
    bool returns_i32;
};

// The order matters in three places: the weight tables are indexed by position, Statement treats
// kIf to kBlock as one contiguous range of nesting statements, and kJump must stay last because
// the count is derived from it.
enum class StatementKind : uint8_t {
    kDeclare,
    kAssign,
    kElementStore,
    kPointerStore,
    kModuleStore,
    kCall,
    kRequirement,
    kIf,
    kSwitch,
    kLoop,
    kFor,
    kWhile,
    kBlock,
    kJump,
};

// Sizes the weight tables. A kind added before kJump lengthens them by an entry, and a table left
// without a value for it would get a zero at its end, so that kJump would never be drawn.
constexpr size_t kStatementKindCount = static_cast<size_t>(StatementKind::kJump) + 1;

/// The relative weight of each statement kind, in the order of `StatementKind`.
using Weights = std::array<uint32_t, kStatementKindCount>;

// The weights add up to 93, so a declaration comes up 14 times in 93 and a plain block 3 times in
// 93. Only the ratios count, because Statement sums the table itself.
constexpr Weights kGeneralWeights = {14, 12, 5, 6, 4, 10, 5, 10, 5, 5, 5, 4, 3, 5};
// The weights add up to 101, of which `loop`, `for` and `while` take 33, against 14 of 93 in the
// general table.
constexpr Weights kLoopHeavyWeights = {8, 10, 3, 9, 3, 10, 4, 6, 6, 11, 11, 11, 2, 7};
/// Loops as in the loop-heavy profile, with more calls of helpers and more requirements.
constexpr Weights kViolationWeights = {8, 10, 3, 9, 3, 13, 9, 6, 5, 9, 9, 9, 2, 6};

// The values a diagnostic filter accepts in WGSL. They are used both in the directive at the top
// of the module and in the attributes on functions and statements.
constexpr std::array<std::string_view, 4> kSeverities = {"off", "info", "warning", "error"};

// The statements of a function body are at nesting 1, so nesting statements are allowed at levels
// 1 to 5. The bodies of those at level 5 are at level 6, where Statement turns such kinds into
// assignments.
constexpr size_t kMaxNesting = 5;

/// Where a jump statement may go from the current statement.
struct Jumps {
    // The defaults describe the top level of a function body, where there is no loop or switch to
    // leave and `return` is the one jump allowed.
    bool can_break = false;
    // Set by LoopJumps and passed on unchanged through a `switch`, because a `continue` there
    // still belongs to the loop around it.
    bool can_continue = false;
    // False in a continuing block, and still false in loops nested in that block, since LoopJumps
    // does not set it again. Jump lets it rule out `discard` as well as `return`.
    bool can_return = true;
    /// Directly in a continuing block, which a `break` must not leave, even out of a `switch`.
    bool in_continuing = false;
};

// --- Generator -----------------------------------------------------------------------------------

/// Each draw from `random_` is a statement of its own: the operands of `+` and the arguments of a
/// call are evaluated in an order that differs between compilers, and a seed must name one text
/// everywhere. Where a line has several drawn parts, they are drawn from the right, the order in
/// which the existing seeds' programs were made.
class Generator {
  public:
    // The members are initialized in the order of their declarations, not of this list: `weights_`
    // reads `violation_` and `loop_heavy_` and so must be declared after them. SeedMask is static
    // and can run before any member exists.
    Generator(uint64_t seed, UniformityProgramProfile profile)
        : random_(seed ^ SeedMask(profile)),
          loop_heavy_(profile != UniformityProgramProfile::kGeneral),
          violation_(profile == UniformityProgramProfile::kViolation),
          weights_(violation_    ? kViolationWeights
                   : loop_heavy_ ? kLoopHeavyWeights
                                 : kGeneralWeights) {}

    // Meant to be called once for each Generator, because the text is moved out at the end while
    // the name counter and the list of helpers keep their state. The stage is drawn first, as the
    // prelude and most later choices depend on it.
    std::string Generate() {
        // The violation profile leans to fragment shaders, whose derivatives can be filtered to
        // warnings: the analysis goes on after a warning, so that one program has many reports.
        stage_ = random_.Percent(violation_ ? 35 : 50) ? Stage::kCompute : Stage::kFragment;
        // Passing a pointer to an array element to a function needs the extension named in the
        // directive below. The flag is kept so that PointerArgument offers such arguments only
        // when the directive was written.
        full_pointers_ = random_.Percent(70);
        if (full_pointers_) {
            Line("enable brisalin_experimental_full_ptr_parameters;");
        }
        // WGSL wants directives before all declarations, so this line and the `enable` line must
        // come ahead of Prelude.
        if (random_.Percent(violation_ ? 60 : 25)) {
            Line("diagnostic(" + Severity() + ", derivative_uniformity);");
        }
        Prelude();
        // One to three helpers in the loop-heavy profile and one to four in the others.
        // `loop_heavy_` is also true for the violation profile, hence the second test.
        const uint32_t helper_count = 1 + random_.Below(loop_heavy_ && !violation_ ? 3 : 4);
        for (uint32_t i = 0; i < helper_count; i++) {
            RandomHelper();
        }
        // The entry point comes after the helpers so that its body can draw calls to all of them.
        EntryPoint();
        return std::move(out_);
    }

  private:
    // --- Output ----------------------------------------------------------------------------------

    void Line(std::string_view text) {
        // Each level of `indent_` is two spaces. `text` is taken as one line, and this is the one
        // place that appends to `out_`.
        out_.append(2 * indent_, ' ');
        out_ += text;
        out_ += '\n';
    }

    /// A line that opens a block; the block's lines are indented until Close.
    void Open(std::string_view header) {
        // An empty header, as from a plain block without an attribute, gives "{" alone and not a
        // line that begins with a space.
        Line(header.empty() ? std::string("{") : std::string(header) + " {");
        indent_++;
        // Scopes and braces open and close together, so a name declared in a block is forgotten at
        // its closing brace. A caller that opens without closing would leave both the indentation
        // and the visible names wrong for the rest of the program.
        scopes_.emplace_back();
    }

    /// Closes the innermost block.
    void Close() {
        scopes_.pop_back();
        indent_--;
        Line("}");
    }

    /// Closes the innermost part of an `if` and opens the next: "} else if <condition> {" or
    /// "} else {". The condition sees only the names of the blocks around the `if`.
    void NextPart(bool with_condition) {
        scopes_.pop_back();
        const std::string header = with_condition ? "else if " + Condition() : "else";
        // The indentation drops for this single line, so that the brace lines up with the `if`,
        // and rises again for the new part.
        indent_--;
        Line("} " + header + " {");
        indent_++;
        scopes_.emplace_back();
    }

    // The counter runs through the whole program and is shared by all prefixes: Fresh("h") and
    // then Fresh("q") give "h0" and "q1". Generated names therefore never shadow each other, and a
    // name's text is enough to identify its variable.
    std::string Fresh(std::string_view prefix) {
        return std::string(prefix) + std::to_string(next_name_++);
    }

    // Adds a name to the innermost block. A name without a given root is its own memory; a pointer
    // `let` passes the variable it points into. Callers write the declaring line first, so that an
    // initializer drawn for that line cannot read the new name.
    void Declare(std::string text, NameKind kind, std::string root = {}, bool subset = false) {
        if (root.empty()) {
            root = text;
        }
        scopes_.back().push_back(Name{std::move(text), kind, std::move(root), subset});
    }

    // Lists names from the outermost block to the innermost, in order of declaration, and a draw
    // picks by position in that list, so the order is part of what a seed means. The pointers lead
    // into `scopes_`, so they must not be used after a declaration or a change of scope.
    std::vector<const Name*> InScope(NameKind kind) const {
        std::vector<const Name*> found;
        for (const std::vector<Name>& scope : scopes_) {
            for (const Name& name : scope) {
                if (name.kind == kind) {
                    found.push_back(&name);
                }
            }
        }
        return found;
    }

    std::string Severity() { return std::string(random_.Pick(kSeverities)); }

    std::string DiagnosticAttribute() {
        return "@diagnostic(" + Severity() + ", derivative_uniformity)";
    }

    // --- Module scope ----------------------------------------------------------------------------

    void Prelude() {
        // The module-scope variables supply the two sorts of value the analysis tells apart: a
        // read of `sb`, a writable storage buffer, is non-uniform, while a read of `ub`, a uniform
        // buffer, is uniform.
        Line("@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;");
        Line("@group(0) @binding(1) var<uniform> ub : vec4<i32>;");
        if (stage_ == Stage::kFragment) {
            Line("@group(0) @binding(2) var tex : texture_2d<f32>;");
            Line("@group(0) @binding(3) var smp : sampler;");
        }
        Line("var<private> pv : i32;");
        // The workgroup address space belongs to compute shaders, so `wg` exists only there. Every
        // use of it elsewhere in the generator is under the same test of the stage.
        if (stage_ == Stage::kCompute) {
            Line("var<workgroup> wg : i32;");
        }
        // From here on are fixed helpers, each with one plain effect on a value or a pointer, so
        // that calls have known shapes besides those of the random helpers. They are not in
        // `helpers_`; calls to them are spelled out where they are used.
        Line("fn uni() -> i32 { return ub.x; }");
        Line("fn nonuni() -> i32 { return sb[0]; }");
        Line("fn setp(p : ptr<function, i32>, v : i32) { *p = v; }");
        Line("fn readp(p : ptr<function, i32>) -> i32 { return *p; }");
        // Takes a pointer and ignores what it points to, in contrast to `readp`: its result is 0
        // whatever the caller stored there.
        Line("fn keep(p : ptr<function, i32>) -> i32 { return 0; }");
        // Stores a constant, but under a condition on `c`: what the pointer holds afterwards
        // depends on `c` through control flow alone, not through the stored value.
        Line("fn condset(p : ptr<function, i32>, c : i32) { if (c > 0) { *p = 1; } }");
        Line("fn incp(q : ptr<function, i32>) { (*q)++; }");
        Line("fn addp(q : ptr<function, i32>, v : i32) { *q += v; }");
        Line("fn setx(q : ptr<function, vec4<i32>>, v : i32) { (*q).x = v; }");
        Line("fn seti(q : ptr<function, array<i32, 4>>, i : i32, v : i32) { (*q)[i] = v; }");
        // Barriers are for compute shaders and derivatives for fragment shaders, so each stage
        // gets its own helpers whose callers must meet a uniformity requirement, through a value
        // or through a pointer's contents.
        if (stage_ == Stage::kCompute) {
            Line("fn barrier_if(c : i32) { if (c > 0) { workgroupBarrier(); } }");
            Line("fn barrier_ptr(q : ptr<function, i32>) { if (*q == 0) { storageBarrier(); } }");
            // The store goes to lane x and the test reads lane y, so the requirement falls on
            // contents that the store leaves as the caller passed them.
            Line(
                "fn barrier_vec(q : ptr<function, vec4<i32>>, v : i32) { (*q).x = v; if ((*q).y == "
                "0) { workgroupBarrier(); } }");
            // The element stored is chosen by `i` while the test reads element 0, so the stored
            // value reaches the condition only when `i` is 0.
            Line(
                "fn barrier_arr(q : ptr<function, array<i32, 4>>, i : i32, v : i32) { (*q)[i] = v; "
                "if ((*q)[0] == 0) { workgroupBarrier(); } }");
        } else {
            Line("fn deriv_if(c : i32) -> f32 { if (c > 0) { return dpdx(1.0); } return 0.0; }");
            Line(
                "fn sample_ptr(q : ptr<function, i32>) -> vec4<f32> { if (*q > 0) { return "
                "textureSample(tex, smp, vec2<f32>(0.5)); } return vec4<f32>(0.0); }");
            Line(
                "fn deriv_vec(q : ptr<function, vec4<i32>>, v : i32) -> f32 { (*q).x = v; if "
                "((*q).y == 0) { return dpdx(1.0); } return 0.0; }");
            Line(
                "fn deriv_arr(q : ptr<function, array<i32, 4>>, i : i32, v : i32) -> f32 { (*q)[i] "
                "= v; if ((*q)[0] == 0) { return fwidth(1.0); } return 0.0; }");
        }
    }

    // Writes one function with one to three parameters. The signature is built completely before
    // the body, and the parameter kinds are recorded alongside so that HelperCall can later supply
    // matching arguments.
    void RandomHelper() {
        Helper helper{.name = Fresh("h"), .pointer_params = {}, .returns_i32 = random_.Percent(40)};
        const uint32_t param_count = 1 + random_.Below(3);
        std::string params;
        std::vector<Name> names;
        for (uint32_t i = 0; i < param_count; i++) {
            const bool pointer = random_.Percent(loop_heavy_ ? 60 : 50);
            helper.pointer_params.push_back(pointer);
            std::string name = Fresh(pointer ? "q" : "c");
            params += (i ? ", " : "") + name + (pointer ? " : ptr<function, i32>" : " : i32");
            // A pointer parameter is its own root, because the function cannot name the caller's
            // variable. Two pointer parameters therefore count as separate memory, which agrees
            // with HelperCall never passing one root twice.
            names.push_back(
                Name{name, pointer ? NameKind::kI32Pointer : NameKind::kI32Value, name});
        }
        if (random_.Percent(15)) {
            Line(DiagnosticAttribute());
        }
        return_kind_ = helper.returns_i32 ? ReturnKind::kI32 : ReturnKind::kNone;
        Open("fn " + helper.name + "(" + params + ")" + (helper.returns_i32 ? " -> i32" : ""));
        // Open has just pushed an empty scope, which the parameters replace. They thus share the
        // scope of the body's outermost statements and disappear with it at Close.
        scopes_.back() = std::move(names);
        FunctionBody(loop_heavy_ ? 10 : 8);
        // WGSL wants a value on every path out of such a function, so a final `return` is written
        // whatever the body did. The body's scope is still open, so the value may read the
        // variables declared there.
        if (helper.returns_i32) {
            Line("return " + Value(1) + ";");
        }
        Close();
        // The helper becomes callable only after its own body is written, so calls go to earlier
        // functions alone. WGSL forbids recursion, and registering it sooner would let a helper
        // call itself.
        helpers_.push_back(std::move(helper));
    }

    // The attributes and the parameters differ by stage. `lid` and `pos` are not entered in a
    // scope because neither is an `i32`; Atom refers to them directly, with a conversion, while
    // `in_entry_point_` is set.
    void EntryPoint() {
        if (random_.Percent(20)) {
            Line(DiagnosticAttribute());
        }
        if (stage_ == Stage::kCompute) {
            Line("@compute @workgroup_size(64)");
            return_kind_ = ReturnKind::kNone;
            Open("fn main(@builtin(local_invocation_index) lid : u32)");
        } else {
            Line("@fragment");
            return_kind_ = ReturnKind::kVec4F32;
            Open("fn main(@builtin(position) pos : vec4<f32>) -> @location(0) vec4<f32>");
        }
        in_entry_point_ = true;
        FunctionBody(loop_heavy_ ? 18 : 16);
        // The body may end without a return, and a fragment entry point with a declared result
        // needs one. The constant adds no further reading of variables.
        if (return_kind_ == ReturnKind::kVec4F32) {
            Line("return vec4<f32>(0.0);");
        }
        Close();
        in_entry_point_ = false;
    }

    // Sets up the state of one function and fills its body, which the caller has already opened
    // and will close. `budget_` and `mostly_uniform_` are drawn anew here, so that nothing of the
    // previous function carries over.
    void FunctionBody(uint32_t budget) {
        // The budget lies between `budget` and twice that less one: 8 gives 8 to 15. Nested
        // statements are paid for from the same amount, so it limits the size of the function and
        // not only its top level.
        budget_ = budget + random_.Below(budget);
        // Functions whose values are mostly uniform get as far as their last statement more
        // often: the analysis stops at the first violation of severity error.
        mostly_uniform_ = random_.Percent(violation_ ? 60 : 45);
        // Variables that live through the whole body and are read together at its end, under a
        // requirement: which loop or switch changed them last decides where its report points.
        std::vector<std::string> lasting;
        if (random_.Percent(loop_heavy_ ? 60 : 25)) {
            // Two to five variables. Each is declared after its own line is written, so an
            // initializer can read those before it but not itself.
            const uint32_t count = 2 + random_.Below(4);
            for (uint32_t i = 0; i < count; i++) {
                std::string name = Fresh("x");
                Line("var " + name + " = " + (random_.Percent(40) ? Value(0) : "0") + ";");
                Declare(name, NameKind::kI32Variable);
                lasting.push_back(std::move(name));
            }
        }
        Jumps jumps;
        // Each Statement takes at least one from the budget, whatever it writes, so this loop
        // ends.
        while (budget_ > 0) {
            Statement(1, jumps);
        }
        if (!lasting.empty()) {
            std::string sum;
            for (const std::string& name : lasting) {
                // The first variable is always taken, because the sum is still empty then, and
                // each later one with a chance of 70 percent. Of x4, x5 and x6 the result may be
                // "x4 + x6"; it is never empty.
                if (sum.empty() || random_.Percent(70)) {
                    sum += (sum.empty() ? "" : " + ") + name;
                }
            }
            if (random_.Percent(60)) {
                Open("if ((" + sum + ") == " + Value(0) + ")");
                // The nesting passed is above the limit, so that Requirement adds no condition of
                // its own: the `if` opened here is the one under test.
                Requirement(kMaxNesting + 1);
                Close();
            } else {
                // Without a requirement the sum goes to module scope, so that the variables are
                // still read at the end.
                Line("pv = " + sum + ";");
            }
        }
    }

    // --- Expressions -----------------------------------------------------------------------------

    /// An `i32` expression, nested at most `depth` more binary operators deep.
    std::string Value(uint32_t depth) {
        // At depth 0 no chance is drawn. With depth 2 there can be three operators, as in "((a +
        // b) - (c & d))", since both operands get a depth one smaller.
        if (depth > 0 && random_.Percent(35)) {
            static constexpr std::array<std::string_view, 5> kOperators = {"+", "-", "&", "|", "^"};
            const std::string right = Value(depth - 1);
            const std::string_view op = random_.Pick(kOperators);
            const std::string left = Value(depth - 1);
            // The parentheses are needed because WGSL does not let all these operators mix without
            // them. The spaces matter too: a negative literal on the right gives "a - -3", whereas
            // "--" would be read as a single token.
            return "(" + left + " " + std::string(op) + " " + right + ")";
        }
        return Atom();
    }

    // Writes an operand without an operator around it. Each case has a fallback for when nothing
    // suitable is in scope, so the result is never empty and callers need not check it.
    std::string Atom() {
        // The cases are even shares of twelve, and repeated labels give more weight: variables and
        // values have 1 to 3, a quarter of all draws.
        uint32_t pick = random_.Below(12);
        // Cases 7 to 9 read the non-uniform sources.
        if (mostly_uniform_ && pick >= 7 && pick <= 9 && random_.Percent(75)) {
            // Three quarters of the draws of 7 to 9 become a read of the uniform buffer. Their
            // share falls from 3 in 12 to 1 in 16, so non-uniform values become rare in such a
            // function but do not vanish.
            pick = 6;
        }
        switch (pick) {
            case 0:
                return std::to_string(random_.Between(-3, 9));
            case 1:
            case 2:
            case 3: {
                // Reading does not need an address, so variables and read-only values are put in
                // one list, with all the variables first.
                std::vector<const Name*> names = InScope(NameKind::kI32Variable);
                for (const Name* name : InScope(NameKind::kI32Value)) {
                    names.push_back(name);
                }
                if (!names.empty()) {
                    return random_.Pick(names)->text;
                }
                return "ub.x";
            }
            case 4: {
                std::vector<const Name*> pointers = InScope(NameKind::kI32Pointer);
                if (!pointers.empty()) {
                    return "*" + random_.Pick(pointers)->text;
                }
                return "uni()";
            }
            case 5: {
                std::vector<const Name*> vectors = InScope(NameKind::kVectorVariable);
                std::vector<const Name*> arrays = InScope(NameKind::kArrayVariable);
                if (!vectors.empty() && random_.Percent(50)) {
                    static constexpr std::array<std::string_view, 4> kLanes = {".x", ".y", ".z",
                                                                               ".w"};
                    const std::string_view lane = random_.Pick(kLanes);
                    return random_.Pick(vectors)->text + std::string(lane);
                }
                // Also reached when vectors are in scope but the coin went against them. With no
                // array either, the read falls back to `pv`.
                if (!arrays.empty()) {
                    const std::string index = Index();
                    return random_.Pick(arrays)->text + "[" + index + "]";
                }
                return "pv";
            }
            case 6: {
                static constexpr std::array<std::string_view, 4> kUniform = {"ub.x", "ub.y", "ub.z",
                                                                             "ub.w"};
                return std::string(random_.Pick(kUniform));
            }
            case 7:
                return "sb[" + std::to_string(random_.Below(16)) + "]";
            case 8:
                if (stage_ == Stage::kCompute && random_.Percent(50)) {
                    // `workgroupUniformLoad` gives a uniform value but must itself be called in
                    // uniform control flow, so this operand can put a requirement inside any
                    // expression.
                    return random_.Percent(85) ? "wg" : "workgroupUniformLoad(&wg)";
                }
                return "pv";
            case 9:
                // The built-in inputs are parameters of `main` and cannot be named in a helper,
                // which calls one of the two fixed functions instead.
                if (in_entry_point_) {
                    return stage_ == Stage::kCompute ? "i32(lid)" : "i32(pos.x)";
                }
                return random_.Percent(50) ? "uni()" : "nonuni()";
            case 10: {
                // The pointer is sought before the coin is tossed, so its draws are spent even
                // when the result is not used.
                std::string pointer = PointerArgument({});
                if (!pointer.empty() && random_.Percent(50)) {
                    return (random_.Percent(80) ? "readp(" : "keep(") + pointer + ")";
                }
                return random_.Percent(50) ? "uni()" : "nonuni()";
            }
            default: {
                // Only helpers with a result can stand in an expression. HelperCall may still give
                // "" for want of a pointer, and then the operand becomes a call of `uni`.
                std::vector<const Helper*> callable;
                for (const Helper& helper : helpers_) {
                    if (helper.returns_i32) {
                        callable.push_back(&helper);
                    }
                }
                if (!callable.empty()) {
                    std::string call = HelperCall(*random_.Pick(callable));
                    if (!call.empty()) {
                        return call;
                    }
                }
                return "uni()";
            }
        }
    }

    /// An index into an `array<i32, 4>` that is in bounds even when it is a constant.
    std::string Index() {
        if (random_.Percent(50)) {
            return std::to_string(random_.Below(4));
        }
        // The mask keeps the two lowest bits, which lie in 0 to 3 for negative values too: -1 & 3
        // is 3 and -3 & 3 is 1.
        return "(" + Value(1) + " & 3)";
    }

    // A `bool` expression for `if`, `while` and the exits of loops. Comparisons come with their
    // own parentheses, so callers can set the text directly after a keyword.
    std::string Condition() {
        if (random_.Percent(3)) {
            return random_.Percent(50) ? "true" : "false";
        }
        static constexpr std::array<std::string_view, 6> kComparisons = {"==", "!=", "<",
                                                                         "<=", ">",  ">="};
        const std::string right = Value(1);
        const std::string_view comparison = random_.Pick(kComparisons);
        const std::string left = Value(1);
        std::string condition = "(" + left + " " + std::string(comparison) + " " + right + ")";
        // Sometimes a second comparison is joined on. With `&&` and `||` the right side is
        // evaluated only depending on the left, so a call in it can be under non-uniform control
        // flow even inside a condition.
        if (random_.Percent(15)) {
            const std::string second_right = Value(0);
            const std::string_view second_comparison = random_.Pick(kComparisons);
            const std::string second_left = Value(0);
            const std::string_view logical = random_.Percent(50) ? " && " : " || ";
            condition = "(" + condition + std::string(logical) + "(" + second_left + " " +
                        std::string(second_comparison) + " " + second_right + "))";
        }
        return condition;
    }

    /// A `ptr<function, i32>` argument whose root is not among `taken`, or "" when none is in
    /// scope; the chosen root is added to `taken` by the caller. Pointers to elements are chosen
    /// only when `subsets` is true.
    std::string PointerArgument(const std::vector<std::string>& taken,
                                std::string* root = nullptr,
                                bool* subset = nullptr) {
        // A caller that asks for `subset` is about to declare a pointer `let`, for which an
        // element pointer needs no extension. Other callers build call arguments and depend on
        // `full_pointers_`.
        const bool subsets = subset != nullptr || full_pointers_;
        std::vector<std::pair<std::string, std::string>> choices;
        // Compares roots and not texts, so that a pointer `let` and the variable it points into
        // exclude each other.
        auto free = [&](const std::string& r) {
            for (const std::string& t : taken) {
                if (t == r) {
                    return false;
                }
            }
            return true;
        };
        for (const Name* name : InScope(NameKind::kI32Variable)) {
            if (free(name->root)) {
                choices.emplace_back("&" + name->text, name->root);
            }
        }
        // A pointer is passed on by its own name, without "&". One to an array element is left out
        // unless element pointers are allowed, or it would reach a call that may not take it.
        for (const Name* name : InScope(NameKind::kI32Pointer)) {
            if (free(name->root) && (subsets || !name->subset)) {
                choices.emplace_back(name->text, name->root);
            }
        }
        for (const Name* name : InScope(NameKind::kArrayVariable)) {
            if (free(name->root) && subsets) {
                // The element is drawn while the list is built, one draw for each array in scope
                // that is free, even if another entry is chosen in the end.
                choices.emplace_back(
                    "&" + name->text + "[" + std::to_string(random_.Below(4)) + "]", name->root);
            }
        }
        if (choices.empty()) {
            return {};
        }
        const auto& chosen = random_.Pick(choices);
        if (root) {
            *root = chosen.second;
        }
        // An element pointer made here is recognized by its bracket, as in "&a3[2]". A pointer
        // `let` picked by name shows no bracket, and DeclareStatement, which reads this flag, does
        // not use those.
        if (subset) {
            *subset = chosen.first.find('[') != std::string::npos;
        }
        return chosen.first;
    }

    /// A call of `helper`, or "" when a pointer argument cannot be found.
    std::string HelperCall(const Helper& helper) {
        // Arguments are drawn from left to right. When a pointer is missing, the partial text is
        // dropped and the draws it took stay spent.
        std::string call = helper.name + "(";
        std::vector<std::string> taken;
        for (size_t i = 0; i < helper.pointer_params.size(); i++) {
            call += i ? ", " : "";
            if (helper.pointer_params[i]) {
                std::string root;
                std::string pointer = PointerArgument(taken, &root);
                if (pointer.empty()) {
                    return {};
                }
                // WGSL rejects calls that pass overlapping memory through two pointers when one is
                // written. With only v1 and v2 in scope, a helper with two pointers can get "&v1"
                // and "&v2", and one with three gets no call at all.
                taken.push_back(root);
                call += pointer;
            } else {
                call += Value(1);
            }
        }
        return call + ")";
    }

    // --- Statements ------------------------------------------------------------------------------

    void Statement(size_t nesting, const Jumps& jumps) {
        // Some callers reach this only with budget left, but the test keeps the unsigned count
        // from wrapping to a huge number in any case.
        budget_ = budget_ > 0 ? budget_ - 1 : 0;
        uint32_t total = 0;
        for (uint32_t weight : weights_) {
            total += weight;
        }
        uint32_t pick = random_.Below(total);
        size_t kind = 0;
        // Walks the table, taking off each weight that the draw has passed. In the general table a
        // draw of 30 becomes 16 after 14 and then 4 after 12; 4 is below the next weight, 5, so
        // the kind is an element store.
        while (pick >= weights_[kind]) {
            pick -= weights_[kind++];
        }
        const bool compound = kind >= static_cast<size_t>(StatementKind::kIf) &&
                              kind <= static_cast<size_t>(StatementKind::kBlock);
        if (compound && nesting > kMaxNesting) {
            // Too deep to open another block: the kind is replaced and not drawn again, so the
            // choice still costs exactly one draw.
            kind = static_cast<size_t>(StatementKind::kAssign);
        }
        switch (static_cast<StatementKind>(kind)) {
            case StatementKind::kDeclare:
                return DeclareStatement();
            case StatementKind::kAssign:
                return AssignStatement();
            case StatementKind::kElementStore:
                return ElementStore();
            case StatementKind::kPointerStore:
                return PointerStore();
            case StatementKind::kModuleStore:
                return ModuleStore();
            case StatementKind::kCall:
                return CallStatement();
            case StatementKind::kRequirement:
                return Requirement(nesting);
            case StatementKind::kIf:
                return IfChain(nesting, jumps);
            case StatementKind::kSwitch:
                return Switch(nesting, jumps);
            case StatementKind::kLoop:
                return Loop(nesting, jumps);
            case StatementKind::kFor:
                return For(nesting, jumps);
            case StatementKind::kWhile:
                return While(nesting, jumps);
            case StatementKind::kBlock:
                return Block(nesting, jumps);
            case StatementKind::kJump:
                return Jump(jumps);
        }
    }

    /// Up to `count` statements of a nested block; fewer when the function's budget runs out.
    void Body(size_t nesting, const Jumps& jumps, uint32_t count) {
        // The budget is tested before each statement because nested statements use it up as well.
        // A body may end up empty, which WGSL allows.
        for (uint32_t i = 0; i < count && budget_ > 0; i++) {
            Statement(nesting, jumps);
        }
    }

    // Gives 0 to 4. Zero needs both a draw of 0 and the 20 percent case, so about one body in
    // twenty is empty by intention.
    uint32_t BodyLength() {
        const uint32_t length = random_.Below(4);
        return length + (random_.Percent(80) ? 1 : 0);
    }

    // Declares one name in the innermost block. Variables make up three cases in seven, one of
    // them without an initializer, which WGSL sets to zero and the analysis can therefore take as
    // uniform.
    void DeclareStatement() {
        switch (random_.Below(7)) {
            case 0:
            case 1: {
                std::string name = Fresh("v");
                Line("var " + name + " = " + Value(2) + ";");
                return Declare(std::move(name), NameKind::kI32Variable);
            }
            case 2: {
                std::string name = Fresh("v");
                Line("var " + name + " : i32;");
                return Declare(std::move(name), NameKind::kI32Variable);
            }
            case 3: {
                std::string name = Fresh("l");
                Line("let " + name + " = " + Value(2) + ";");
                return Declare(std::move(name), NameKind::kI32Value);
            }
            case 4:
                DeclareVector();
                return;
            case 5: {
                std::string name = Fresh("a");
                Line("var " + name + " : array<i32, 4>;");
                return Declare(std::move(name), NameKind::kArrayVariable);
            }
            default: {
                std::string root;
                bool subset = false;
                std::string pointer = PointerArgument({}, &root, &subset);
                // Only a pointer made from a variable or an element, which starts with "&", is
                // declared. A pointer that already has a name would just get a second one, so an
                // assignment is written instead.
                if (pointer.empty() || pointer[0] != '&') {
                    return AssignStatement();
                }
                std::string name = Fresh("p");
                Line("let " + name + " = " + pointer + ";");
                return Declare(std::move(name), NameKind::kI32Pointer, std::move(root), subset);
            }
        }
    }

    /// Declares a new `vec4<i32>` variable and gives its name.
    std::string DeclareVector() {
        std::string name = Fresh("w");
        Line("var " + name +
             (random_.Percent(50) ? " : vec4<i32>;" : " = vec4<i32>(" + Value(1) + ");"));
        Declare(name, NameKind::kVectorVariable);
        return name;
    }

    void AssignStatement() {
        // This method and DeclareStatement fall back on each other. That ends, because a
        // declaration comes here in only one of its seven cases and the others always write a
        // line.
        std::vector<const Name*> targets = InScope(NameKind::kI32Variable);
        if (targets.empty()) {
            return DeclareStatement();
        }
        // The reference leads into `scopes_`. It stays valid because drawing a value below
        // declares nothing.
        const std::string& target = random_.Pick(targets)->text;
        switch (random_.Below(4)) {
            case 0:
                return Line(target + "++;");
            case 1:
                return Line(target + " += " + Value(1) + ";");
            default:
                return Line(target + " = " + Value(2) + ";");
        }
    }

    void ElementStore() {
        std::vector<const Name*> vectors = InScope(NameKind::kVectorVariable);
        std::vector<const Name*> arrays = InScope(NameKind::kArrayVariable);
        // Vectors are taken when they are the only choice and half of the time when arrays are in
        // scope too. The coin is drawn only in the second situation.
        if (!vectors.empty() && (arrays.empty() || random_.Percent(50))) {
            const std::string& vector = random_.Pick(vectors)->text;
            switch (random_.Below(3)) {
                case 0:
                    return Line(vector + ".y = " + Value(1) + ";");
                case 1: {
                    const std::string value = Value(1);
                    const std::string index = Index();
                    return Line(vector + "[" + index + "] = " + value + ";");
                }
                default:
                    return Line("setx(&" + vector + ", " + Value(1) + ");");
            }
        }
        if (!arrays.empty()) {
            const std::string& array = random_.Pick(arrays)->text;
            if (random_.Percent(35)) {
                const std::string value = Value(1);
                // The index is not masked here, unlike in the direct store below: it reaches the
                // array as a parameter of `seti`, where it is no constant that could be rejected
                // as out of bounds.
                const std::string index = Value(1);
                return Line("seti(&" + array + ", " + index + ", " + value + ");");
            }
            const std::string value = Value(1);
            const std::string index = Index();
            return Line(array + "[" + index + "] = " + value + ";");
        }
        return DeclareStatement();
    }

    void PointerStore() {
        std::vector<const Name*> pointers = InScope(NameKind::kI32Pointer);
        // Without a pointer to store through, a call is written, which may itself store through
        // the address of a variable.
        if (pointers.empty()) {
            return CallStatement();
        }
        const std::string& pointer = random_.Pick(pointers)->text;
        switch (random_.Below(4)) {
            case 0:
                return Line("(*" + pointer + ")++;");
            case 1:
                return Line("*" + pointer + " += " + Value(1) + ";");
            default:
                return Line("*" + pointer + " = " + Value(1) + ";");
        }
    }

    void ModuleStore() {
        switch (random_.Below(3)) {
            case 0:
                return Line("pv = " + Value(1) + ";");
            case 1: {
                const std::string value = Value(1);
                // The bound of 16 is the length of `sb` in the prelude, so the constant index is
                // always valid.
                const uint32_t index = random_.Below(16);
                return Line("sb[" + std::to_string(index) + "] = " + value + ";");
            }
            default:
                if (stage_ == Stage::kCompute) {
                    return Line("wg = " + Value(1) + ";");
                }
                // Fragment shaders have no workgroup variable, so `pv` takes this case too and is
                // stored twice as often there.
                return Line("pv += " + Value(1) + ";");
        }
    }

    void CallStatement() {
        // Random helpers get 45 percent of the calls once there are any. If no arguments can be
        // found for the chosen one, control falls through to the fixed helpers below.
        if (!helpers_.empty() && random_.Percent(45)) {
            const Helper& helper = random_.Pick(helpers_);
            std::string call = HelperCall(helper);
            if (!call.empty()) {
                if (!helper.returns_i32) {
                    return Line(call + ";");
                }
                std::vector<const Name*> targets = InScope(NameKind::kI32Variable);
                if (!targets.empty() && random_.Percent(60)) {
                    return Line(random_.Pick(targets)->text + " = " + call + ";");
                }
                return Line("_ = " + call + ";");
            }
        }
        // The fixed helpers used here all take a pointer to an `i32` first, so one pointer serves
        // every case. Without one, a declaration is written, which may supply it for later
        // statements.
        std::string pointer = PointerArgument({});
        if (pointer.empty()) {
            return DeclareStatement();
        }
        switch (random_.Below(5)) {
            case 0:
                return Line("setp(" + pointer + ", " + Value(1) + ");");
            case 1:
                return Line("condset(" + pointer + ", " + Value(1) + ");");
            case 2:
                return Line("incp(" + pointer + ");");
            case 3:
                return Line("addp(" + pointer + ", " + Value(1) + ");");
            default:
                return Line("_ = keep(" + pointer + ");");
        }
    }

    /// A call that must be in uniform control flow, often under a condition.
    void Requirement(size_t nesting) {
        // A guard is an `if` and adds a level, so it obeys the same limit as the compound kinds.
        const bool guarded = nesting <= kMaxNesting && random_.Percent(50);
        if (guarded) {
            Open("if " + Condition());
        }
        if (stage_ == Stage::kCompute) {
            switch (random_.Below(7)) {
                case 0:
                    Line("workgroupBarrier();");
                    break;
                case 1:
                    Line("storageBarrier();");
                    break;
                case 2: {
                    std::vector<const Name*> targets = InScope(NameKind::kI32Variable);
                    // The result has to go somewhere, since WGSL does not let the value of this
                    // built-in be dropped. Without a variable it goes to the phony target "_", as
                    // the derivatives below do.
                    Line((targets.empty() ? std::string("_") : random_.Pick(targets)->text) +
                         " = workgroupUniformLoad(&wg);");
                    break;
                }
                case 3:
                    Line("barrier_if(" + Value(1) + ");");
                    break;
                case 4:
                    Line(PartialStoreRequirement("barrier_vec", "barrier_arr", ""));
                    break;
                default: {
                    std::string pointer = PointerArgument({});
                    // The default covers two draws in seven, so requirements on the contents of a
                    // pointer are the most frequent. Without a pointer a plain barrier stands in.
                    Line(pointer.empty() ? "workgroupBarrier();" : "barrier_ptr(" + pointer + ");");
                    break;
                }
            }
        } else {
            switch (random_.Below(7)) {
                case 0:
                    Line("_ = dpdx(f32(" + Value(1) + "));");
                    break;
                case 1:
                    Line("_ = dpdy(f32(" + Value(1) + "));");
                    break;
                case 2:
                    Line("_ = fwidth(f32(" + Value(1) + "));");
                    break;
                case 3:
                    // Sampling takes derivatives implicitly, so it has the same requirement as
                    // `dpdx`. The drawn value is only a coordinate and may itself be non-uniform.
                    Line("_ = textureSample(tex, smp, vec2<f32>(f32(" + Value(1) + "), 0.5));");
                    break;
                case 4:
                    Line("_ = deriv_if(" + Value(1) + ");");
                    break;
                case 5:
                    Line(PartialStoreRequirement("deriv_vec", "deriv_arr", "_ = "));
                    break;
                default: {
                    std::string pointer = PointerArgument({});
                    Line(pointer.empty() ? "_ = dpdx(1.0);" : "_ = sample_ptr(" + pointer + ");");
                    break;
                }
            }
        }
        if (guarded) {
            Close();
        }
    }

    /// A call of a helper that stores to part of a vector or an array through a pointer and then
    /// needs uniformity under the contents: `vector_helper` or `array_helper`, as in scope.
    std::string PartialStoreRequirement(std::string_view vector_helper,
                                        std::string_view array_helper,
                                        std::string_view prefix) {
        std::vector<const Name*> vectors = InScope(NameKind::kVectorVariable);
        std::vector<const Name*> arrays = InScope(NameKind::kArrayVariable);
        // Puts the "&" in front, so `arguments` must start with the name of the vector or the
        // array. `prefix` is "_ = " for helpers with a result and empty for the others.
        const auto call = [&](std::string_view helper, std::string_view arguments) {
            return std::string(prefix) + std::string(helper) + "(&" + std::string(arguments) + ");";
        };
        if (!vectors.empty() && (arrays.empty() || random_.Percent(50))) {
            const std::string value = Value(1);
            return call(vector_helper, random_.Pick(vectors)->text + ", " + value);
        }
        if (!arrays.empty()) {
            const std::string value = Value(1);
            const std::string index = Index();
            return call(array_helper, random_.Pick(arrays)->text + ", " + index + ", " + value);
        }
        // The value is drawn before the vector is declared, so it cannot read it.
        const std::string value = Value(1);
        // DeclareVector writes its line before this text is returned and written, so the
        // declaration stands above the call, in the same block.
        return call(vector_helper, DeclareVector() + ", " + value);
    }

    // Adds a diagnostic filter in front of a statement now and then, which changes the severity
    // for that statement alone. For a plain block the header is empty, and the attribute alone
    // precedes the brace.
    std::string Attributed(std::string header) {
        if (random_.Percent(12)) {
            return header.empty() ? DiagnosticAttribute() : DiagnosticAttribute() + " " + header;
        }
        return header;
    }

    // Writes an `if` with up to two `else if` parts and perhaps an `else`. All parts get the same
    // jumps, since an `if` does not change where a `break` or `continue` goes.
    void IfChain(size_t nesting, const Jumps& jumps) {
        Open(Attributed("if " + Condition()));
        Body(nesting + 1, jumps, BodyLength());
        const uint32_t else_ifs = random_.Percent(30) ? 1 + random_.Below(2) : 0;
        for (uint32_t i = 0; i < else_ifs; i++) {
            NextPart(true);
            Body(nesting + 1, jumps, BodyLength());
        }
        if (random_.Percent(40)) {
            NextPart(false);
            Body(nesting + 1, jumps, BodyLength());
        }
        Close();
    }

    void Switch(size_t nesting, const Jumps& jumps) {
        Open(Attributed("switch " + Value(1)));
        Jumps inside = jumps;
        // A `switch` can be left by `break` even outside a loop. Directly in a continuing block
        // this stays forbidden, as the field's comment says.
        inside.can_break = !jumps.in_continuing;
        const uint32_t cases = 1 + random_.Below(4);
        // WGSL wants exactly one default. With 3 cases the draw gives 0 to 3: 0 to 2 add "default"
        // to that case's selectors, and 3 writes a clause of its own after them.
        const uint32_t default_with = random_.Below(cases + 1);  // == cases: a case of its own
        int32_t next_value = random_.Between(-2, 3);
        for (uint32_t i = 0; i < cases; i++) {
            // Selector values only count upward, so none is repeated, which WGSL would reject.
            // Starting at -1, a first case may read "case -1, 0" and the next one then begins at
            // 1.
            std::string selectors = std::to_string(next_value++);
            if (random_.Percent(25)) {
                selectors += ", " + std::to_string(next_value++);
            }
            if (i == default_with) {
                selectors += ", default";
            }
            Open("case " + selectors + ":");
            Body(nesting + 1, inside, BodyLength());
            Close();
        }
        if (default_with == cases) {
            Open("default:");
            Body(nesting + 1, inside, BodyLength() / 2);
            Close();
        }
        Close();
    }

    /// The body of a loop without a condition, with a `break` first or last: a loop that cannot
    /// end is an error.
    void BodyWithExit(size_t nesting, const Jumps& jumps, uint32_t count) {
        // A leading exit sees only names from around the loop, while the condition of a trailing
        // one is drawn after the body and may read what the body declared.
        const bool exit_first = random_.Percent(70);
        if (exit_first) {
            Line("if " + Condition() + " { break; }");
        }
        Body(nesting, jumps, count);
        if (!exit_first) {
            Line("if " + Condition() + " { break; }");
        }
    }

    // For the body of a loop. `can_return` is kept from outside, so a loop nested in a continuing
    // block can be left by `break` but still not by `return`.
    Jumps LoopJumps(const Jumps& outer) {
        Jumps inside = outer;
        inside.can_break = true;
        inside.can_continue = true;
        inside.in_continuing = false;
        return inside;
    }

    void Loop(size_t nesting, const Jumps& jumps) {
        Open(Attributed("loop"));
        BodyWithExit(nesting + 1, LoopJumps(jumps), BodyLength() + 1);
        if (random_.Percent(50)) {
            // The body's names are out of scope here: a `continue` in the body must not skip a
            // declaration that the continuing block reads.
            scopes_.back().clear();
            Open("continuing");
            const Jumps continuing{.can_break = false,
                                   .can_continue = false,
                                   .can_return = false,
                                   .in_continuing = true};
            // Up to two statements. Loops among them get their own `break` and `continue` again
            // through LoopJumps.
            Body(nesting + 1, continuing, random_.Below(3));
            if (random_.Percent(70)) {
                // WGSL allows `break if` only as the last statement of a continuing block, so it
                // is written after the body. That block's scope is still open, and the condition
                // may read its names.
                Line("break if " + Condition() + ";");
            }
            Close();
        }
        Close();
    }

    // Three forms: counting up from zero to a drawn bound, from a drawn start to a drawn bound,
    // and without a condition. The header is drawn before the counter is declared, so start and
    // bound cannot read it.
    void For(size_t nesting, const Jumps& jumps) {
        std::string name = Fresh("it");
        std::string header;
        const uint32_t form = random_.Below(3);
        switch (form) {
            case 0:
                header =
                    "for (var " + name + " = 0; " + name + " < " + Value(1) + "; " + name + "++)";
                break;
            case 1: {
                const std::string bound = Value(0);
                const std::string start = Value(1);
                header = "for (var " + name + " = " + start + "; " + name + " < " + bound + "; " +
                         name + " += 1)";
                break;
            }
            default:
                header = "for (var " + name + " = 0; ; " + name + " += 1)";
                break;
        }
        Open(Attributed(header));
        // The counter goes into the scope that Open has just pushed, so it is gone after the loop.
        // It is an ordinary variable there: the body may assign to it or pass its address.
        Declare(std::move(name), NameKind::kI32Variable);
        if (form == 2) {
            // The third form has no condition in its header, so it needs a `break` in the body
            // like a plain `loop`.
            BodyWithExit(nesting + 1, LoopJumps(jumps), BodyLength() + 1);
        } else {
            Body(nesting + 1, LoopJumps(jumps), BodyLength() + 1);
        }
        Close();
    }

    void While(size_t nesting, const Jumps& jumps) {
        // The condition is drawn before the scope of the body opens, so it reads only names from
        // outside the loop.
        Open(Attributed("while " + Condition()));
        Body(nesting + 1, LoopJumps(jumps), BodyLength() + 1);
        Close();
    }

    void Block(size_t nesting, const Jumps& jumps) {
        Open(Attributed(""));
        Body(nesting + 1, jumps, BodyLength());
        Close();
    }

    // Gathers the jumps that are legal here and picks one. If there are none, as directly in a
    // continuing block, an assignment is written, so the statement is never missing.
    void Jump(const Jumps& jumps) {
        std::vector<std::string> choices;
        if (jumps.can_break) {
            choices.push_back("break;");
        }
        if (jumps.can_continue) {
            choices.push_back("continue;");
        }
        // A `return` is offered in only 40 percent of the cases where it is legal, which leaves
        // more of the picks inside loops to `break` and `continue`.
        if (jumps.can_return && random_.Percent(40)) {
            switch (return_kind_) {
                case ReturnKind::kNone:
                    choices.push_back("return;");
                    break;
                case ReturnKind::kI32:
                    choices.push_back("return " + Value(1) + ";");
                    break;
                case ReturnKind::kVec4F32:
                    choices.push_back("return vec4<f32>(f32(" + Value(1) + "));");
                    break;
            }
        }
        // `discard` exists only in fragment shaders. It shares the test of `can_return`, which
        // keeps it out of continuing blocks too.
        if (stage_ == Stage::kFragment && jumps.can_return && random_.Percent(30)) {
            choices.push_back("discard;");
        }
        if (choices.empty()) {
            return AssignStatement();
        }
        // A jump ends its block, so most are guarded to keep what follows them reachable.
        // A bare `continue` could skip a loop's only `break`.
        const std::string& jump = random_.Pick(choices);
        const bool bare = jump != "continue;" && random_.Percent(20);
        Line(bare ? jump : "if " + Condition() + " { " + jump + " }");
    }

    Random random_;
    /// The seed's mask of each profile, so that one seed makes different programs in each.
    static uint64_t SeedMask(UniformityProgramProfile profile) {
        switch (profile) {
            case UniformityProgramProfile::kLoopHeavy:
                return 0x6c6f6f70686561ull;
            case UniformityProgramProfile::kViolation:
                return 0x76696f6c6174696full;
            case UniformityProgramProfile::kGeneral:
                break;
        }
        // The general profile uses the seed unchanged.
        return 0;
    }

    /// The loop-heavy profile and the violation profile.
    const bool loop_heavy_;
    const bool violation_;
    // Refers to one of the three constant tables at namespace scope, which outlive every
    // Generator.
    const Weights& weights_;
    Stage stage_ = Stage::kCompute;
    ReturnKind return_kind_ = ReturnKind::kNone;
    bool in_entry_point_ = false;
    bool full_pointers_ = false;
    bool mostly_uniform_ = false;
    std::string out_;
    // Counts blocks, not spaces, and equals the size of `scopes_` whenever no method is in the
    // middle of changing them.
    size_t indent_ = 0;
    uint32_t next_name_ = 0;
    uint32_t budget_ = 0;
    // One list for each open block, the innermost last. It is empty between functions, so values
    // and conditions may be drawn only after Open has started a function.
    std::vector<std::vector<Name>> scopes_;
    std::vector<Helper> helpers_;
};

}  // namespace

// The views point to string literals, so they stay valid for the whole run. The switch has no
// default, so compilers that check enumerators can point out a new profile that lacks a name here.
std::string_view ProfileName(UniformityProgramProfile profile) {
    switch (profile) {
        case UniformityProgramProfile::kLoopHeavy:
            return "loop-heavy";
        case UniformityProgramProfile::kViolation:
            return "violation";
        case UniformityProgramProfile::kGeneral:
            break;
    }
    return "general";
}

// A new Generator is made for each call, so nothing carries over between programs and the text
// depends on the two arguments alone.
std::string GenerateUniformityProgram(uint64_t seed, UniformityProgramProfile profile) {
    return Generator(seed, profile).Generate();
}

}  // namespace kest::wgsl::resolver
