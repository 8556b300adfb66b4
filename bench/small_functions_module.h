// A compute module of many small functions that the front-end benchmarks read, made on demand.
#ifndef BENCH_SMALL_FUNCTIONS_MODULE_H_
#define BENCH_SMALL_FUNCTIONS_MODULE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kest::bench {

/// The number of functions of the module the front-end figures are quoted for.
inline constexpr size_t kSmallFunctionCount = 5000;

/// A valid WGSL compute module of `function_count` small functions of ten lines each (two
/// locals, a branch, a loop and a return) and an entry point that calls every one of them, each
/// in a statement of its own: where the dense module spends its text on long functions, this
/// one spends it on what every function costs the front end. The same text on every call; the
/// module resolves without errors.
inline std::string GenerateSmallFunctionsModule(size_t function_count = kSmallFunctionCount) {
    std::string text = R"(// Small-functions compute module, generated for benchmarks.

@group(0) @binding(0) var<storage, read_write> results : array<f32>;
)";
    // "$" is the function's number and "?" a small constant that varies from function to
    // function.
    constexpr std::string_view kFunction = R"(
fn f_$(x : f32) -> f32 {
  var a = x * 2.0;
  let b = a + ?.0;
  if (b > 10.0) {
    a = a - b;
  }
  for (var i = 0; i < 4; i++) {
    a += f32(i);
  }
  return a + b;
}
)";
    constexpr std::string_view kCall = "  s += f_$(s);\n";
    auto append = [&](std::string_view pattern, size_t number) {
        const std::string self = std::to_string(number);
        const std::string constant = std::to_string(number % 7);
        for (char c : pattern) {
            if (c == '$') {
                text += self;
            } else if (c == '?') {
                text += constant;
            } else {
                text += c;
            }
        }
    };
    for (size_t number = 0; number < function_count; number++) {
        append(kFunction, number);
    }
    text += "\n@compute @workgroup_size(1)\nfn main() {\n  var s = 0.0;\n";
    for (size_t number = 0; number < function_count; number++) {
        append(kCall, number);
    }
    text += "  results[0] = s;\n}\n";
    return text;
}

}  // namespace kest::bench

#endif  // BENCH_SMALL_FUNCTIONS_MODULE_H_
