// The adapter information tool: every toggle with its description and link, then every adapter
// of the native instance with its properties, power preference, features and limits.
#ifndef TOOLS_ADAPTER_INFO_ADAPTER_INFO_H_
#define TOOLS_ADAPTER_INFO_ADAPTER_INFO_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "webgpu/webgpu_cpp.h"

namespace vorn::native {
struct ToggleInfo;
}  // namespace vorn::native

namespace tools::adapter_info {

// The longest line WrapText makes, its indent not counted.
constexpr size_t kWrapWidth = 75;

// The text in lines of at most 75 characters, each after `indent` spaces, broken after the last
// space or line feed of a line; the break character itself is not printed. A line with no such
// character is broken after its 75th character, so nothing is lost. The last line has no line
// feed.
std::string WrapText(const std::string& text, size_t indent);
// "0x" and the value in upper-case hexadecimal, at least 4 digits.
std::string FormatHex(uint32_t value);
// The decimal digits in groups of three, separated by commas.
std::string FormatThousands(uint64_t value);
// Byte-wise ascending order of the toggles' names.
bool ToggleNameLess(const vorn::native::ToggleInfo* a, const vorn::native::ToggleInfo* b);

const char* AdapterTypeName(wgpu::AdapterType type);
const char* BackendTypeName(wgpu::BackendType type);
const char* PowerPreferenceName(wgpu::PowerPreference preference);

// The "Toggles" block of the listing, sorted by name, and the blank line after it.
void PrintToggles(std::vector<const vorn::native::ToggleInfo*> toggles, std::ostream& out);
// One adapter's block.
void PrintAdapter(const wgpu::Adapter& adapter, std::ostream& out);
// The whole listing: the toggles, then every adapter that a default native instance finds.
void PrintAdapterInfo(std::ostream& out);

}  // namespace tools::adapter_info

#endif  // TOOLS_ADAPTER_INFO_ADAPTER_INFO_H_
