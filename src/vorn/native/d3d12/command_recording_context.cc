// CommandRecordingContext: the one open command list of the next submit, and what it keeps alive.

#include "vorn/native/d3d12/command_recording_context.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

#include "absl/strings/str_format.h"

#include "vorn/native/buffer.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/command_allocator_manager.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/residency_manager.h"
#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/native/toggles.h"
#include "vorn/platform/tracing.h"

namespace vorn::native::d3d12 {

// Records GPU work into one reusable direct command list and submits it together with the
// resources that the work depends on. Open puts the list into recording on a reserved allocator,
// and callers then record through the list and register temporary buffers, heaps and shared
// textures. ExecuteCommandList queues the texture waits, closes the list, makes the heaps
// resident, executes, and empties the collections for the next Open. Release abandons all of that
// state at any point and also serves the destructor and a failed close.
CommandRecordingContext::CommandRecordingContext() = default;

CommandRecordingContext::~CommandRecordingContext() {
    Release();
}

MaybeError CommandRecordingContext::Open(ID3D12Device* device,
                                         CommandAllocatorManager* allocators) {
    VORN_TRY_ASSIGN(ID3D12CommandAllocator * allocator, allocators->ReserveCommandAllocator());
    // The list object outlives a submit, so later rounds only reset it onto the new allocator.
    // D3D12 allows this reset as soon as the list was executed; it is the allocator's memory that
    // must not be reused while the GPU still reads it.
    if (command_list_ != nullptr) {
        MaybeError reset = d3d::CheckHRESULTImpl(command_list_->Reset(allocator, nullptr),
                                                 "D3D12 resetting command list");
        if (reset.IsError()) {
            // With both pointers dropped, the next Open goes to the creation branch instead of
            // resetting a list that failed.
            command_list_.Reset();
            command_list4_.Reset();
            return reset;
        }
    } else {
        // A list created this way already starts in the recording state, so this branch needs no
        // Reset.
        VORN_TRY(d3d::CheckHRESULTImpl(
            device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                      IID_PPV_ARGS(&command_list_)),
            "D3D12 creating direct command list"));
        // Without the newer interface render passes are recorded the older way.
        if (FAILED(command_list_.As(&command_list4_))) {
            command_list4_.Reset();
        }
    }
    is_open_ = true;
    return {};
}

MaybeError CommandRecordingContext::ExecuteCommandList(Device* device) {
    if (!is_open_) {
        return {};
    }
    // The waits on the shared textures' fences go to the queue ahead of the list that uses them.
    for (const Ref<Texture>& texture : shared_textures_) {
        VORN_TRY(texture->SynchronizeImportedTextureBeforeUse());
    }
    // Close also reports errors that were made while recording, and the queue accepts closed lists
    // only.
    MaybeError closed =
        d3d::CheckHRESULTImpl(command_list_->Close(), "D3D12 closing pending command list");
    if (closed.IsError()) {
        Release();
        return closed;
    }
    // The heaps gathered by RecordHeapUse must be resident before the queue can run work that
    // touches them.
    VORN_TRY(device->GetResidencyManager()->MakeSubmittedHeapsResident(
        heaps_pending_usage_.data(), heaps_pending_usage_.size()));
    if (device->IsToggleEnabled(Toggle::RecordDetailedTimingInTraceEvents)) {
        RecordDetailedTiming(device);
    }
    ID3D12CommandList* lists[] = {command_list_.Get()};
    device->GetCommandQueue()->ExecuteCommandLists(1, lists);
    // This has to run after the execution call and before the list of textures is cleared below.
    for (const Ref<Texture>& texture : shared_textures_) {
        texture->SynchronizeImportedTextureAfterUse();
    }
    // The command list pointers are kept on purpose: Open finds them and resets the list instead
    // of creating another.
    is_open_ = false;
    needs_submit_ = false;
    shared_textures_.clear();
    heaps_pending_usage_.clear();
    temp_buffers_.clear();
    return {};
}

// StrFormat takes the width from the argument's type, so %u prints the 64-bit counters in full.
// Clock fields are zero-padded: hour 4, minute 5, second 9 and 7 milliseconds give 04:05:09.007.
std::string DetailedTimingText(const DetailedTiming& timing) {
    return absl::StrFormat(
        "UTC Time: %u/%u/%u %02u:%02u:%02u.%03u, File Time: %u, CPU Timestamp: %u, GPU "
        "Timestamp: %u, CPU Tick Frequency: %u, GPU Tick Frequency: %u",
        timing.year, timing.month, timing.day, timing.hour, timing.minute, timing.second,
        timing.milliseconds, timing.fileTime, timing.cpuTimestamp, timing.gpuTimestamp,
        timing.cpuFrequency, timing.gpuFrequency);
}

// The clocks of the host and of the queue at one moment, so that a trace can line up GPU
// timestamps with the host's time.
void CommandRecordingContext::RecordDetailedTiming(Device* device) {
    platform::Platform* platform = device->GetPlatform();
    const unsigned char* flag = VORN_TRACE_CATEGORY_FLAG(platform, kGeneral);
    // A zero byte means that the category is not being traced, so no clock is read and no text is
    // built.
    if (*flag == 0) {
        return;
    }
    DetailedTiming timing;
#if defined(_WIN32)
    FILETIME file_time;
    GetSystemTimeAsFileTime(&file_time);
    SYSTEMTIME system_time;
    GetSystemTime(&system_time);
    // FILETIME splits one 64-bit count into two halves; a high part of 1 and a low part of 2 join
    // to 4294967298.
    timing.fileTime =
        (uint64_t{file_time.dwHighDateTime} << 32) | uint64_t{file_time.dwLowDateTime};
    timing.year = system_time.wYear;
    timing.month = system_time.wMonth;
    timing.day = system_time.wDay;
    timing.hour = system_time.wHour;
    timing.minute = system_time.wMinute;
    timing.second = system_time.wSecond;
    timing.milliseconds = system_time.wMilliseconds;
    LARGE_INTEGER cpu_frequency;
    QueryPerformanceFrequency(&cpu_frequency);
    timing.cpuFrequency = static_cast<uint64_t>(cpu_frequency.QuadPart);
#else
    // The same clocks elsewhere: file time counts 100 ns from 1601, and the queue's CPU
    // timestamps are the monotonic clock's nanoseconds.
    auto now = std::chrono::system_clock::now();
    int64_t since_epoch =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    constexpr uint64_t kFileTimeOfUnixEpoch = 116444736000000000ull;
    // One microsecond is ten file-time units. For 1500000 microseconds since the Unix epoch this
    // adds 15000000, while the fields below get second 1 and 500 milliseconds.
    timing.fileTime = kFileTimeOfUnixEpoch + static_cast<uint64_t>(since_epoch) * 10;
    time_t seconds = static_cast<time_t>(since_epoch / 1000000);
    struct tm utc = {};
    gmtime_r(&seconds, &utc);
    // struct tm counts years from 1900 and months from 0, hence the two offsets.
    timing.year = static_cast<uint32_t>(utc.tm_year + 1900);
    timing.month = static_cast<uint32_t>(utc.tm_mon + 1);
    timing.day = static_cast<uint32_t>(utc.tm_mday);
    timing.hour = static_cast<uint32_t>(utc.tm_hour);
    timing.minute = static_cast<uint32_t>(utc.tm_min);
    timing.second = static_cast<uint32_t>(utc.tm_sec);
    timing.milliseconds = static_cast<uint32_t>((since_epoch / 1000) % 1000);
    timing.cpuFrequency = 1000000000;
#endif
    ID3D12CommandQueue* queue = device->GetCommandQueue();
    UINT64 gpu_timestamp = 0;
    UINT64 cpu_timestamp = 0;
    // One call samples both counters, which makes them a usable pair. At a GPU frequency of
    // 10000000, a GPU timestamp 50000 ticks past this one lies 5 ms after the CPU timestamp.
    queue->GetClockCalibration(&gpu_timestamp, &cpu_timestamp);
    UINT64 gpu_frequency = 0;
    queue->GetTimestampFrequency(&gpu_frequency);
    timing.gpuTimestamp = gpu_timestamp;
    timing.cpuTimestamp = cpu_timestamp;
    timing.gpuFrequency = gpu_frequency;
    std::string text = DetailedTimingText(timing);
    const char* argument_names[] = {"Timing"};
    const unsigned char argument_types[] = {platform::tracing::kArgumentTypeText};
    // The argument carries just the address of the characters, so text must stay alive until
    // AddTraceEvent has returned.
    const uint64_t argument_values[] = {reinterpret_cast<uintptr_t>(text.c_str())};
    platform::tracing::AddTraceEvent(
        platform, platform::tracing::kPhaseInstant, flag,
        "d3d12::CommandRecordingContext::ExecuteCommandList Detailed Timing", 0, 1, argument_names,
        argument_types, argument_values, 0);
}

void CommandRecordingContext::Release() {
    command_list_.Reset();
    command_list4_.Reset();
    is_open_ = false;
    needs_submit_ = false;
    temp_buffers_.clear();
    heaps_pending_usage_.clear();
    shared_textures_.clear();
}

// The heap's own last-usage serial serves as the duplicate check, which avoids a search. A heap
// last used at 4 and recorded twice at 5 is listed by the first call (4 < 5) and skipped by the
// second (5 < 5 fails). The list holds raw pointers, so a heap has to outlive its entry.
void CommandRecordingContext::RecordHeapUse(Pageable* heap, ExecutionSerial serial) {
    if (heap->GetLastUsage() < serial) {
        heap->SetLastUsage(serial);
        heaps_pending_usage_.push_back(heap);
    }
}

// Each texture is listed once however often the commands use it, since every entry leads to one
// synchronisation before and one after execution. The entry is a Ref and keeps the texture alive
// until the list is cleared.
void CommandRecordingContext::AddToSharedTextureList(Texture* texture) {
    if (std::find(shared_textures_.begin(), shared_textures_.end(), texture) ==
        shared_textures_.end()) {
        shared_textures_.push_back(texture);
    }
}

// Takes over the caller's reference and holds it until a successful execution or Release.
// Duplicates are not filtered; they merely hold another reference.
void CommandRecordingContext::AddToTempBuffers(Ref<BufferBase> buffer) {
    temp_buffers_.push_back(std::move(buffer));
}

}  // namespace vorn::native::d3d12
