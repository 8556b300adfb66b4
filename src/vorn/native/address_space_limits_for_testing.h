// For the tests of running out of memory for real, outside the sanitizers: the children of a test
// that create under limits of their address space, from none to what their creations need, and
// the parent's reading of what each child said.

#ifndef SRC_VORN_NATIVE_ADDRESS_SPACE_LIMITS_FOR_TESTING_H_
#define SRC_VORN_NATIVE_ADDRESS_SPACE_LIMITS_FOR_TESTING_H_

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/test/address_space_limit.h"
#include "vorn/native/test_utils.h"

namespace vorn::native::testing_utils {

namespace address_space_detail {

/// The bytes that `field` of /proc/self/status gives, in KiB there.
inline size_t StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) {
            return std::stoull(line.substr(length)) << 10;
        }
    }
    return 0;
}

}  // namespace address_space_detail

/// The bytes of address space the process has mapped at most so far.
inline size_t PeakMappedBytes() {
    return address_space_detail::StatusBytes("VmPeak:");
}

// --- The children --------------------------------------------------------------------------------

/// The arguments of a child: its backend, and its headroom in bytes, or kNeed for none, after
/// which it says what it needed with SayNeed.
inline constexpr char kBackendArgument[] = "--vorn_backend=";
inline constexpr char kHeadroomArgument[] = "--vorn_headroom=";
inline constexpr char kNeed[] = "need";

/// The value of the program's argument that begins with `prefix`, or "".
inline std::string ArgumentValue(const char* prefix) {
    for (const std::string& argument : testing::internal::GetArgvs()) {
        if (argument.rfind(prefix, 0) == 0) {
            return argument.substr(std::strlen(prefix));
        }
    }
    return "";
}

/// Writes `text` to the standard error at once, without allocating: the parent reads what a child
/// says as it comes, also when the child ends inside a driver.
inline void Say(const char* text) {
    for (size_t written = 0, size = std::strlen(text); written < size;) {
        const ssize_t count = write(STDERR_FILENO, text + written, size - written);
        if (count <= 0) {
            return;
        }
        written += static_cast<size_t>(count);
    }
}

namespace address_space_detail {

inline void SayBacktraceAndEnd(int signal) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    Say("[backtrace]\n");
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace address_space_detail

/// From now, a crash of the process writes a backtrace of where it happened before it ends it.
inline void SayBacktracesOfCrashes() {
    // Loads what the backtrace needs while memory is there.
    void* frame = nullptr;
    backtrace(&frame, 1);
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT}) {
        std::signal(signal, &address_space_detail::SayBacktraceAndEnd);
    }
}

/// Says how much more the process mapped, at most, than `mapped` bytes.
inline void SayNeed(size_t mapped) {
    std::fprintf(stderr, "[need %zu]\n", PeakMappedBytes() - mapped);
}

/// The checks of a child, which says what failed on its standard error.
class ChildChecks {
  public:
    void Expect(bool holds, const std::string& what) {
        if (!holds) {
            failures_ += what + "\n";
        }
    }
    /// The object is made without an error, or one error of `type` comes, whose first line is one
    /// of `first_lines` or names a driver's VK_ERROR_OUT_OF_HOST_MEMORY.
    void ExpectMadeOrOutOfMemory(bool made,
                                 const std::vector<RecordedError>& errors,
                                 WGPUErrorType type,
                                 const std::vector<std::string>& first_lines,
                                 const std::string& creation) {
        if (made) {
            Expect(errors.empty(), creation + ": made, with errors");
        } else {
            Expect(errors.size() == 1, creation + ": " + std::to_string(errors.size()) + " errors");
        }
        for (const RecordedError& error : errors) {
            const std::string first = error.message.substr(0, error.message.find('\n'));
            Expect(error.type == type, creation + ": error of type " + std::to_string(error.type));
            Expect(std::find(first_lines.begin(), first_lines.end(), first) != first_lines.end() ||
                       first.find("VK_ERROR_OUT_OF_HOST_MEMORY") != std::string::npos,
                   creation + ": " + error.message);
        }
    }

    /// Ends the process, with status 1 when a check failed.
    [[noreturn]] void Exit() {
        std::fputs(failures_.c_str(), stderr);
        std::fflush(stderr);
        _exit(failures_.empty() ? 0 : 1);
    }

  private:
    std::string failures_;
};

/// The headroom that the child's arguments give, or none when it measures its need.
inline std::optional<size_t> ChildHeadroom() {
    const std::string headroom = ArgumentValue(kHeadroomArgument);
    if (headroom == kNeed) {
        return std::nullopt;
    }
    return std::stoull(headroom);
}

/// Says that `creation` begins, runs it under a limit of `headroom` (none without one), and says
/// whether it made its object.
template <typename Creation>
auto CreateUnderTheLimit(const char* creation,
                         const std::optional<size_t>& headroom,
                         Creation&& create) {
    Say("[creating ");
    Say(creation);
    Say("]\n");
    auto outcome = [&] {
        if (!headroom.has_value()) {
            return create();
        }
        kest::test::AddressSpaceLimit limit(*headroom);
        return create();
    }();
    Say(outcome.made ? "[made]\n" : "[failed]\n");
    return outcome;
}

// --- The parent ----------------------------------------------------------------------------------

/// The number of limits each backend's creations run under.
inline constexpr int kAddressSpaceLevels = 21;

/// The headroom of level `level`: from none, a limit at the device's own size, to `need`, what the
/// creations needed when measured, with a quarter more for what varies from run to run (the
/// threads' stacks, the heap's reuse); the levels closer together where less is left.
inline size_t Headroom(int level, size_t need) {
    const double top = std::exp2((kAddressSpaceLevels - 1) / 2.0) - 1.0;
    return static_cast<size_t>((std::exp2(level / 2.0) - 1.0) / top * 1.25 *
                               static_cast<double>(need));
}

/// How often `marker` stands in `report`.
inline size_t Count(const std::string& report, const std::string& marker) {
    size_t count = 0;
    for (size_t at = report.find(marker); at != std::string::npos;
         at = report.find(marker, at + 1)) {
        ++count;
    }
    return count;
}

/// The creation a child said it began last, or "".
inline std::string LastCreation(const std::string& report) {
    constexpr std::string_view kCreating = "[creating ";
    const size_t at = report.rfind(kCreating);
    if (at == std::string::npos) {
        return "";
    }
    const size_t begin = at + kCreating.size();
    return report.substr(begin, report.find(']', begin) - begin);
}

/// Whether a child that ended with a signal got it inside the driver: below the frames of the
/// signal (the handler's, then the C library's return from it), the first frame that is not the C
/// library's (lavapipe calls its copies) is lavapipe's or its LLVM's.
inline bool EndedInsideTheDriver(const std::string& report) {
    if (report.find("[the child ended with signal") == std::string::npos) {
        return false;
    }
    size_t at = report.find("[backtrace]\n");
    if (at == std::string::npos) {
        return false;
    }
    std::vector<std::string> frames;
    for (at = report.find('\n', at); at != std::string::npos && frames.size() < 8;
         at = report.find('\n', at + 1)) {
        frames.push_back(report.substr(at + 1, report.find('\n', at + 1) - at - 1));
    }
    for (size_t frame = 2; frame < frames.size(); ++frame) {
        if (frames[frame].find("libc.so") == std::string::npos) {
            return frames[frame].find("libvulkan_lvp") != std::string::npos ||
                   frames[frame].find("libLLVM") != std::string::npos;
        }
    }
    return false;
}

/// Runs `child` (given the text of its headroom) once to measure what its creations need, then at
/// each level, a few at a time: each is a process of its own, which waits on its compiles and its
/// driver. Every level's child must end well, having made each of its `creations` or failed it as
/// it checks; on lavapipe, a child that ended inside the driver, or was still there at its
/// deadline, in a pipeline's creation, is reported apart, with its backtrace, and not counted.
/// The levels must run from too little for some creation to enough for all.
inline void ExpectEveryLevelDecided(const std::string& name,
                                    bool on_lavapipe,
                                    size_t creations,
                                    const std::function<std::string(const std::string&)>& child) {
    SCOPED_TRACE(name);
    const std::string measured = child(kNeed);
    const size_t need_at = measured.find("[need ");
    ASSERT_TRUE(need_at != std::string::npos && measured.find("[the child ") == std::string::npos)
        << measured;
    const size_t need = std::stoull(measured.substr(need_at + 6));
    std::vector<std::string> reports(kAddressSpaceLevels);
    std::atomic<int> next{0};
    std::vector<std::thread> runners;
    for (int runner = 0; runner < 4; ++runner) {
        runners.emplace_back([&] {
            for (int level; (level = next.fetch_add(1)) < kAddressSpaceLevels;) {
                reports[level] = child(std::to_string(Headroom(level, need)));
            }
        });
    }
    for (std::thread& runner : runners) {
        runner.join();
    }
    size_t failed = 0;
    for (int level = 0; level < kAddressSpaceLevels; ++level) {
        const std::string& report = reports[level];
        const std::string headroom = "+" + std::to_string(Headroom(level, need) >> 10) +
                                     " KiB of " + std::to_string(need >> 20) + " MiB";
        const bool hung = report.find("[the child did not end") != std::string::npos;
        const bool in_pipeline = LastCreation(report).rfind("the pipeline", 0) == 0;
        if (on_lavapipe && in_pipeline && (EndedInsideTheDriver(report) || hung)) {
            std::printf("%s, level %d, %s: lavapipe's own end, not counted:\n%s\n", name.c_str(),
                        level, headroom.c_str(), report.c_str());
            continue;
        }
        EXPECT_EQ(report.find("[the child "), std::string::npos)
            << "level " << level << ", " << headroom << ":\n"
            << report;
        EXPECT_EQ(Count(report, "[made]") + Count(report, "[failed]"), creations)
            << "level " << level << ", " << headroom << ":\n"
            << report;
        std::printf("%s, level %d, %s: %zu made, %zu failed\n", name.c_str(), level,
                    headroom.c_str(), Count(report, "[made]"), Count(report, "[failed]"));
        failed += Count(report, "[failed]");
    }
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(Count(reports[kAddressSpaceLevels - 1], "[made]"), creations)
        << reports[kAddressSpaceLevels - 1];
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_ADDRESS_SPACE_LIMITS_FOR_TESTING_H_
