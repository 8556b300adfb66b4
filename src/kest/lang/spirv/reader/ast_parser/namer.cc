// Namer: sanitizing, deriving, binding and reserving names, and finishing member names.

#include "kest/lang/spirv/reader/ast_parser/namer.h"

#include <unordered_map>
#include <unordered_set>

#include "kest/lang/wgsl/builtin_fn.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::reader::ast_parser {

namespace {

/// The words of the language, which no name the reader makes may take.
constexpr const char* kLanguageWords[] = {
    "array",
    "as",
    "asm",
    "atomic",
    "bf16",
    "binding",
    "block",
    "bool",
    "break",
    "builtin",
    "case",
    "cast",
    "compute",
    "const",
    "continue",
    "default",
    "discard",
    "do",
    "else",
    "elseif",
    "entry_point",
    "enum",
    "f16",
    "f32",
    "fallthrough",
    "false",
    "fn",
    "for",
    "frag_depth",
    "fragment",
    "front_facing",
    "global_invocation_id",
    "i16",
    "i32",
    "i64",
    "i8",
    "if",
    "image",
    "import",
    "in",
    "instance_index",
    "let",
    "local_invocation_id",
    "local_invocation_index",
    "location",
    "loop",
    "mat2x2",
    "mat2x2f",
    "mat2x2h",
    "mat2x3",
    "mat2x3f",
    "mat2x3h",
    "mat2x4",
    "mat2x4f",
    "mat2x4h",
    "mat3x2",
    "mat3x2f",
    "mat3x2h",
    "mat3x3",
    "mat3x3f",
    "mat3x3h",
    "mat3x4",
    "mat3x4f",
    "mat3x4h",
    "mat4x2",
    "mat4x2f",
    "mat4x2h",
    "mat4x3",
    "mat4x3f",
    "mat4x3h",
    "mat4x4",
    "mat4x4f",
    "mat4x4h",
    "num_workgroups",
    "offset",
    "out",
    "override",
    "position",
    "premerge",
    "private",
    "ptr",
    "regardless",
    "return",
    "sample_index",
    "sample_mask",
    "sampler_comparison",
    "sampler",
    "set",
    "storage",
    "struct",
    "switch",
    "texture_1d",
    "texture_2d_array",
    "texture_2d",
    "texture_3d",
    "texture_cube_array",
    "texture_cube",
    "texture_depth_2d_array",
    "texture_depth_2d",
    "texture_depth_cube_array",
    "texture_depth_cube",
    "texture_depth_multisampled_2d",
    "texture_external",
    "texture_multisampled_2d",
    "texture_storage_1d",
    "texture_storage_2d_array",
    "texture_storage_2d",
    "texture_storage_3d",
    "true",
    "type",
    "typedef",
    "u16",
    "u32",
    "u64",
    "u8",
    "uniform_constant",
    "uniform",
    "unless",
    "using",
    "var",
    "vec2",
    "vec2f",
    "vec2h",
    "vec2i",
    "vec2u",
    "vec3",
    "vec3f",
    "vec3h",
    "vec3i",
    "vec3u",
    "vec4",
    "vec4f",
    "vec4h",
    "vec4i",
    "vec4u",
    "vertex_index",
    "vertex",
    "void",
    "while",
    "workgroup_id",
    "workgroup",
};

// The ranges are spelled out in ASCII, so the answer does not depend on the locale. A byte of 0x80
// or above matches none of them, whether char is signed or not.
bool IsIdentifierByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Every reserved word goes into name_to_id_ with the id 0, which marks a name as taken by no id.
// IsNameRegistered tests only for the key, so reserved words, reserved names and bound names all
// block a candidate in the same way.
Namer::Namer(const FailStream& fail_stream) : fail_stream_(fail_stream) {
    for (const char* word : kLanguageWords) {
        name_to_id_[word] = 0;
    }
    // The builtin functions' names, all but the one the reader may use as a plain name.
    for (uint32_t i = 0; i < static_cast<uint32_t>(wgsl::BuiltinFn::kNone); i++) {
        // The loop counts through the enumeration, so it relies on the builtin functions having
        // consecutive values from 0 with kNone after the last of them.
        const auto fn = static_cast<wgsl::BuiltinFn>(i);
        if (fn != wgsl::BuiltinFn::kWorkgroupUniformLoad) {
            name_to_id_[wgsl::ToString(fn)] = 0;
        }
    }
}

Namer::~Namer() = default;

// The result is valid in form only: it may still be a reserved word ("loop" stays "loop") or equal
// another name. Callers that need a free name pass it on to FindUnusedDerivedName, or leave that
// to FinishMemberNames.
std::string Namer::SanitizeIdentifier(const std::string& name) {
    if (name.empty()) {
        return "empty";
    }
    std::string result;
    const char first = name[0];
    // The "x" is put before the first byte and does not replace it: "2d" becomes "x2d". A first
    // byte that is about to turn into '_' needs it as well, so ".a" becomes "x_a" and not "_a".
    if ((first >= '0' && first <= '9') || first == '_' || !IsIdentifierByte(first)) {
        result = "x";
    }
    for (char c : name) {
        // Each byte gives exactly one byte, so a two-byte UTF-8 character becomes two underscores.
        // Different names can meet here: "a.b" and "a b" both give "a_b", which is why names are
        // made unique after this step and not before.
        result += IsIdentifierByte(c) ? c : '_';
    }
    return result;
}

// The cut counts bytes and may split a UTF-8 character; SanitizeIdentifier then turns the leftover
// bytes into underscores. The final name can exceed the limit, as the "x" prefix and any "_<n>"
// suffix are added later.
std::string Namer::DebugName(const std::string& name) {
    return name.substr(0, kMaxDebugNameLength);
}

std::string Namer::LookupName(uint32_t id) const {
    auto it = id_to_name_.find(id);
    return it != id_to_name_.end() ? it->second : std::string();
}

std::string Namer::GetOrMakeName(uint32_t id) {
    auto it = id_to_name_.find(id);
    if (it != id_to_name_.end()) {
        return it->second;
    }
    // "x_<id>" is a valid identifier already: it needs no sanitizing, only to be unique.
    std::string name = FindUnusedDerivedName("x_" + std::to_string(id));
    // The id was just found to have no name and the name to be unused, which are the two
    // conditions BindName checks.
    if (!BindName(id, name)) {
        return LookupName(id);
    }
    return name;
}

// Until FinishMemberNames has run, the list reaches only to the highest index proposed and may
// hold empty gaps, so an empty result can also mean a member not yet named.
std::string Namer::LookupMemberName(uint32_t struct_id, uint32_t member_index) const {
    auto it = struct_member_names_.find(struct_id);
    if (it == struct_member_names_.end() || member_index >= it->second.size()) {
        return {};
    }
    return it->second[member_index];
}

// Only finds a name and does not register it, so repeated calls give the same answer until the
// caller reserves or binds it. Names are never unregistered, so the counter kept for each base can
// resume where the last search stopped. With "loop" reserved, the first search tries "loop" and
// gives "loop_1"; once that is bound, the next starts at 1 and gives "loop_2".
std::string Namer::FindUnusedDerivedName(const std::string& base) {
    auto known = derived_name_counters_.find(base);
    if (known == derived_name_counters_.end() && !IsNameRegistered(base)) {
        // The first time, and free: the counter would start at 0 and give the base itself.
        return base;
    }
    uint32_t& counter =
        known != derived_name_counters_.end() ? known->second : derived_name_counters_[base];
    while (true) {
        // Checked before the increment, since a counter wrapping to 0 would walk through the same
        // taken names again without end.
        if (counter == UINT32_MAX) {
            KEST_UNREACHABLE << "FindUnusedDerivedName() overflowed u32";
            return "<u32 overflow>";
        }
        std::string candidate = counter == 0 ? base : base + "_" + std::to_string(counter);
        if (!IsNameRegistered(candidate)) {
            return candidate;
        }
        // The counter moves only past a name found taken. A name that is returned but never
        // registered is therefore offered again, leaving no gap in the numbers.
        counter++;
    }
}

std::string Namer::ReserveDerivedName(const std::string& base) {
    std::string name = FindUnusedDerivedName(base);
    const bool registered = ReserveName(name);
    if (!registered) {
        KEST_ASSERT(registered);
    }
    return name;
}

bool Namer::ReserveName(const std::string& name) {
    if (IsNameRegistered(name)) {
        Fail() << "internal error: name already registered: " << name;
        return false;
    }
    // For a plain reservation the 0 stays; BindName overwrites it with the id.
    name_to_id_[name] = 0;
    return true;
}

// Takes the name exactly as given, neither sanitized nor made unique, and reports a clash as an
// internal error. Both checks come before the id is recorded, so a failed call leaves both maps as
// they were.
bool Namer::BindName(uint32_t id, const std::string& name) {
    auto it = id_to_name_.find(id);
    if (it != id_to_name_.end()) {
        Fail() << "internal error: ID " << id << " already has registered name: " << it->second;
        return false;
    }
    if (!ReserveName(name)) {
        return false;
    }
    id_to_name_[id] = name;
    name_to_id_[name] = id;
    return true;
}

// The first name an id gets wins: a later proposal returns false without reporting a failure. The
// suggestion is not cut here, so callers with a debug name pass it through DebugName first.
bool Namer::ProposeName(uint32_t id, const std::string& suggestion) {
    if (id_to_name_.count(id) != 0) {
        return false;
    }
    return BindName(id, FindUnusedDerivedName(SanitizeIdentifier(suggestion)));
}

bool Namer::ProposeMemberName(uint32_t struct_id, uint32_t member_index, const std::string& name) {
    auto& names = struct_member_names_[struct_id];
    if (names.size() <= member_index) {
        // The sum is made in size_t because the largest uint32_t index plus one would wrap to 0 in
        // 32 bits. Members skipped by the resize get empty names.
        names.resize(size_t{member_index} + 1);
    }
    // Empty can stand for "no proposal yet" because SanitizeIdentifier never returns an empty
    // string.
    if (!names[member_index].empty()) {
        return false;
    }
    names[member_index] = SanitizeIdentifier(DebugName(name));
    return true;
}

// Names are unique within one structure only, so two structures may both have a "field0". Proposed
// names are settled first and the gaps filled afterwards, so a generated name gives way to a
// proposed one even when the proposed one belongs to a later member.
void Namer::FinishMemberNames(uint32_t struct_id, uint32_t member_count) {
    auto& names = struct_member_names_[struct_id];
    names.resize(member_count);
    std::unordered_set<std::string> used;
    // For each name made unique, the number of the last form it took (0 for the name itself):
    // every form up to it is used, and stays used, so the next search for the name starts past
    // it. Many members of one name take each form once, not every form before theirs.
    std::unordered_map<std::string, uint32_t> last_form;
    auto unique = [&used, &last_form](const std::string& name) {
        auto form = [&name](uint32_t k) { return k == 0 ? name : name + "_" + std::to_string(k); };
        auto [known, first] = last_form.try_emplace(name, 0);
        // A name seen before starts one past its last form. For the members "x", "x", "x_2", "x",
        // the second takes "x_1", and the fourth starts at 2, finds "x_2" used and takes "x_3".
        uint32_t k = first ? 0 : known->second + 1;
        std::string result = form(k);
        while (used.count(result) != 0) {
            result = form(++k);
        }
        known->second = k;
        used.insert(result);
        return result;
    };
    for (auto& name : names) {
        if (!name.empty()) {
            // The argument refers to the element being assigned, which is fine because the new
            // value is complete before the assignment changes it.
            name = unique(name);
        }
    }
    for (uint32_t i = 0; i < member_count; i++) {
        if (names[i].empty()) {
            names[i] = unique("field" + std::to_string(i));
        }
    }
}

}  // namespace kest::spirv::reader::ast_parser
