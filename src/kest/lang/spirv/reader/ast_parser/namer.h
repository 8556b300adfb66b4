// Namer: valid, unique WGSL names for SPIR-V ids and structure members.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_NAMER_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_NAMER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/fail_stream.h"

namespace kest::spirv::reader::ast_parser {

/// The most bytes that the reader takes of a debug name (OpName, OpMemberName): a longer one is
/// cut to its first bytes, then sanitized and made unique as any other name. The writers print a
/// name at each of its uses, so one long name used often multiplies what they print; the
/// corpora's longest is 61 bytes. Entry-point names are never cut: the pipeline asks for them.
inline constexpr size_t kMaxDebugNameLength = 1024;

class Namer {
  public:
    explicit Namer(const FailStream& fail_stream);
    ~Namer();

    /// `name` made into a valid identifier, byte by byte.
    static std::string SanitizeIdentifier(const std::string& name);

    /// The first kMaxDebugNameLength bytes of the debug name `name`, or all of it.
    static std::string DebugName(const std::string& name);

    bool IsNameRegistered(const std::string& name) const { return name_to_id_.count(name) != 0; }
    /// The name bound to `id`, or empty.
    std::string LookupName(uint32_t id) const;
    /// The name bound to `id`, binding "x_<id>" (made unique) first when it has none.
    std::string GetOrMakeName(uint32_t id);
    std::string LookupMemberName(uint32_t struct_id, uint32_t member_index) const;

    std::string FindUnusedDerivedName(const std::string& base);
    std::string ReserveDerivedName(const std::string& base);
    bool ReserveName(const std::string& name);
    bool BindName(uint32_t id, const std::string& name);
    bool ProposeName(uint32_t id, const std::string& suggestion);
    /// Proposes the debug name `name` of OpMemberName, cut as DebugName cuts it.
    bool ProposeMemberName(uint32_t struct_id, uint32_t member_index, const std::string& name);
    void FinishMemberNames(uint32_t struct_id, uint32_t member_count);

  private:
    FailStream& Fail() { return fail_stream_.Fail(); }

    FailStream fail_stream_;
    std::unordered_map<uint32_t, std::string> id_to_name_;
    std::unordered_map<std::string, uint32_t> name_to_id_;
    std::unordered_map<uint32_t, std::vector<std::string>> struct_member_names_;
    std::unordered_map<std::string, uint32_t> derived_name_counters_;
};

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_NAMER_H_
