// Reading a whole file into memory, as bytes or as 32-bit words, for the command-line helpers.
#ifndef TOOLS_STAGE_REPEATER_FILE_READER_H_
#define TOOLS_STAGE_REPEATER_FILE_READER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kest::cmd {

// Replaces `buffer`'s content with the file's bytes. False after a failure, whose message is on
// the standard error: a null buffer, a file that cannot be opened, sized or read whole.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* buffer);
// The same as 32-bit words; a file whose size is no multiple of 4 fails too.
bool ReadWholeFile(const std::string& path, std::vector<uint32_t>* buffer);

}  // namespace kest::cmd

#endif  // TOOLS_STAGE_REPEATER_FILE_READER_H_
