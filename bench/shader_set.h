// The real-world shaders of bench/shaders that the front-end benchmarks read, loaded on demand.
#ifndef BENCH_SHADER_SET_H_
#define BENCH_SHADER_SET_H_

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "kest/utils/diagnostic/source.h"

namespace kest::bench {

/// The shaders of bench/shaders, read once, in file-name order. The benchmark that includes this
/// defines KEST_BENCH_SHADER_DIR as the directory's path.
inline const std::vector<std::unique_ptr<Source::File>>& ShaderSet() {
    static const std::vector<std::unique_ptr<Source::File>> files = [] {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(KEST_BENCH_SHADER_DIR)) {
            if (entry.path().extension() == ".wgsl") {
                paths.push_back(entry.path());
            }
        }
        std::sort(paths.begin(), paths.end());
        std::vector<std::unique_ptr<Source::File>> result;
        for (const auto& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            result.push_back(std::make_unique<Source::File>(path.string(), text.str()));
        }
        return result;
    }();
    return files;
}

}  // namespace kest::bench

#endif  // BENCH_SHADER_SET_H_
