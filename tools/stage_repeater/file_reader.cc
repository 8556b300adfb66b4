// Whole files into vectors, with sizes in 64 bits.
#include "tools/stage_repeater/file_reader.h"

#include <sys/types.h>

#include <cstdio>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace kest::cmd {
namespace {

// Both ReadWholeFile overloads share one template, and the element type alone decides which file
// sizes are accepted. It opens the file, seeks to its end to learn the size, checks that size
// against the element and the vector, then resizes the buffer and fills it in a single read. A
// failed step prints its message, closes the file if it was opened and returns false. The buffer
// is not touched until the size has passed its checks, so the earlier failures leave its content
// alone.
template <typename T>
bool ReadWholeFileOf(const std::string& path, std::vector<T>* buffer) {
    if (buffer == nullptr) {
        std::cerr << "The buffer pointer was null" << std::endl;
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::cerr << "Failed to open " << path << std::endl;
        return false;
    }
    // The size in 64 bits, so that a file of 2 GiB or more is read like any other.
    off_t size = -1;
    if (fseeko(file, 0, SEEK_END) == 0) {
        size = ftello(file);
    }
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        std::cerr << "Failed to read " << path << ": its size cannot be found" << std::endl;
        std::fclose(file);
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(size);
    // For words, 6 bytes leave 6 % 4 = 2 and fail; for bytes the remainder is always 0.
    if (bytes % sizeof(T) != 0) {
        std::cerr << "File " << path << " does not contain an integral number of objects: " << bytes
                  << " bytes in the file, require " << sizeof(T) << " bytes per object"
                  << std::endl;
        std::fclose(file);
        return false;
    }
    // The second test matters where size_t is narrower than 64 bits: the casts below would
    // otherwise cut the size short.
    if (bytes / sizeof(T) > buffer->max_size() || bytes > std::numeric_limits<size_t>::max()) {
        std::cerr << "Failed to read " << path << ": " << bytes << " bytes do not fit in memory"
                  << std::endl;
        std::fclose(file);
        return false;
    }
    // From here on a failure no longer keeps the old content: a failed resize leaves the buffer
    // empty, a short read leaves it at full size.
    buffer->clear();
    try {
        buffer->resize(static_cast<size_t>(bytes / sizeof(T)));
    } catch (const std::exception&) {
        std::cerr << "Failed to read " << path << ": " << bytes << " bytes do not fit in memory"
                  << std::endl;
        std::fclose(file);
        return false;
    }
    // An item size of 1 makes fread count bytes, which is what the comparison below needs. An
    // empty file skips the call, as data() of an empty vector may be null.
    size_t read = bytes == 0 ? 0 : std::fread(buffer->data(), 1, static_cast<size_t>(bytes), file);
    std::fclose(file);
    if (read != bytes) {
        std::cerr << "Failed to read " << path << std::endl;
        return false;
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* buffer) {
    return ReadWholeFileOf(path, buffer);
}

bool ReadWholeFile(const std::string& path, std::vector<uint32_t>* buffer) {
    return ReadWholeFileOf(path, buffer);
}

}  // namespace kest::cmd
