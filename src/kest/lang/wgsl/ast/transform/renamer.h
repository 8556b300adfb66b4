// Renamer: gives program symbols generated names, all of them or those that clash with a
// reserved word of a target shading language.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_RENAMER_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_RENAMER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Renames the symbols that the program's author chose: every one of them, the long ones, or those
/// that clash with a word of a target language's list. Names that belong to WGSL itself (builtin
/// functions, types and enumerators, swizzles, members of builtin structures, diagnostic rule
/// names) keep theirs. A new name is "kest_symbol" (for a long name, its start), or it with "_" and
/// a counter, never a name that the program already uses. The transform always produces a program,
/// and always adds a Data record of what it renamed.
class Renamer final : public Castable<Renamer, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Renamer);

    /// Which names are renamed.
    enum class WordList : uint32_t {
        /// Every symbol that is not WGSL's own.
        kAllSymbols = 0,
        /// GLSL's words, names that begin with "gl_" and names holding two underscores in a row.
        kGlsl = 1,
        /// HLSL's words.
        kHlsl = 2,
        /// MSL's words.
        kMsl = 3,
        /// Names longer than Config::max_name_bytes. Entry points keep theirs, which the caller
        /// names the stage by. A new name starts with the first kLongNameHintBytes of the old,
        /// and is never a word of Config::target_words.
        kLongNames = 4,
    };

    /// How much of a long name its new name keeps (see kLongNames).
    static constexpr size_t kLongNameHintBytes = 32;

    /// The start of `name` that a new name for it keeps: its first kLongNameHintBytes, cut where
    /// a character begins.
    static std::string_view LongNameHint(std::string_view name);

    /// The optional input record; without one, every symbol is renamed.
    class Config final : public Castable<Config, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::Renamer::Config);

        explicit Config(WordList list = WordList::kAllSymbols, bool keep_non_ascii_names = false);
        /// kLongNames, for names longer than `longest_kept` bytes, whose new names are no words of
        /// `target` (a word list of a language).
        static Config LongNames(size_t longest_kept, WordList target = WordList::kAllSymbols);
        Config(const Config&);
        ~Config() override;
        Config& operator=(const Config&);

        WordList word_list;
        /// With a word list: whether a name holding a byte of 128 or more keeps its name (true)
        /// or is renamed (false). The lists hold ASCII words only.
        bool keep_non_ascii;
        /// With kLongNames: the longest name, in bytes, that is kept.
        size_t max_name_bytes = 0;
        /// With kLongNames: the language whose words the new names must not be; the start of a
        /// long name can be one. kAllSymbols or kLongNames: none.
        WordList target_words = WordList::kAllSymbols;
    };

    /// The output record: the new name of every renamed symbol, by old name.
    class Data final : public Castable<Data, transform::Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::Renamer::Data);

        using NameMap = std::unordered_map<std::string, std::string>;

        explicit Data(NameMap&& names);
        Data(const Data&);
        ~Data() override;
        Data& operator=(const Data&);

        NameMap name_map;
    };

    Renamer();
    ~Renamer() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// Whether `name` clashes with a word of `list` (for kAllSymbols, always; kLongNames, which
    /// needs a length, is decided by the Apply). Names with bytes of
    /// 128 or more are decided by `keep_non_ascii` instead.
    static bool Clashes(std::string_view name, WordList list, bool keep_non_ascii);

    /// A new symbol of `symbols` named from `hint` as SymbolTable::New names it, but never a word
    /// of `target` (a word list of a language; kAllSymbols or kLongNames: any name): one that
    /// clashes is left unused, and the next name made from `hint` is taken.
    static Symbol NewName(SymbolTable& symbols, std::string_view hint, WordList target);

    /// Whether `program` has a name longer than `longest_kept` bytes, which kLongNames renames.
    static bool HasLongNames(const Program& program, size_t longest_kept);

  private:
    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_RENAMER_H_
