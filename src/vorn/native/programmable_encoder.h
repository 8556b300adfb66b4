// What every pass encoder and the render bundle encoder share: debug groups and bind groups.

#ifndef SRC_VORN_NATIVE_PROGRAMMABLE_ENCODER_H_
#define SRC_VORN_NATIVE_PROGRAMMABLE_ENCODER_H_

#include <cstdint>

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"

// What every pass encoder and the render bundle encoder share: the link to the encoding context
// of their creator, the depth of their own debug groups, whether they ended, whether they
// validate, and the recording of debug markers and bind group changes. Every recording call is one
// `EncodingContext::TryEncode`.

namespace vorn::native {

class BindGroupBase;
class CommandAllocator;
class EncodingContext;

class ProgrammableEncoder : public ApiObjectBase {
  public:
    void APIInsertDebugMarker(const char* marker_label);
    void APIPopDebugGroup();
    void APIPushDebugGroup(const char* group_label);

    bool IsValidationEnabled() const { return validation_enabled_; }
    EncodingContext* GetEncodingContext() const { return encoding_context_; }

  protected:
    ProgrammableEncoder(DeviceBase* device, const char* label, EncodingContext* encoding_context);
    ProgrammableEncoder(DeviceBase* device,
                        EncodingContext* encoding_context,
                        ErrorTag tag,
                        const char* label);
    ~ProgrammableEncoder() override;

    /// Every debug group pushed here was popped.
    MaybeError ValidateProgrammableEncoderEnd() const;
    /// The index is below the fixed number of groups, the group valid, and its dynamic offsets
    /// aligned and in bounds.
    MaybeError ValidateSetBindGroup(uint32_t index,
                                    BindGroupBase* group,
                                    uint32_t dynamic_offset_count,
                                    const uint32_t* dynamic_offsets) const;
    /// Writes one SetBindGroup record; no validation.
    MaybeError RecordSetBindGroup(CommandAllocator* allocator,
                                  uint32_t index,
                                  BindGroupBase* group,
                                  uint32_t dynamic_offset_count,
                                  const uint32_t* dynamic_offsets) const;
    MaybeError RecordSetBindGroupWithOffsets(CommandAllocator* allocator,
                                             uint32_t index,
                                             BindGroupBase* group,
                                             uint32_t dynamic_offset_count,
                                             const uint32_t* dynamic_offsets) const;
    /// What a recording call checks even with validation skipped: an argument that would make
    /// the recording itself unsafe.
    MaybeError ValidateBindGroupIndexAndObject(uint32_t index, const BindGroupBase* group) const;

    EncodingContext* encoding_context_;
    uint64_t debug_group_depth_ = 0;
    bool ended_ = false;
    const bool validation_enabled_;
};

/// Offsets the caller counts must be there, even when validation is skipped.
MaybeError ValidateDynamicOffsetsPresent(uint32_t dynamic_offset_count,
                                         const uint32_t* dynamic_offsets);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PROGRAMMABLE_ENCODER_H_
