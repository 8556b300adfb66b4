// The conversion of resolved timestamps from ticks to nanoseconds, by a compute pass.

#ifndef SRC_VORN_NATIVE_QUERY_HELPER_H_
#define SRC_VORN_NATIVE_QUERY_HELPER_H_

#include <cstdint>

#include "vorn/native/error.h"

namespace vorn::native {

class BufferBase;
class CommandEncoder;

/// The conversion's parameters, laid out as the shader's struct of the same name. The period
/// becomes a fixed-point factor: ticks × multiplier / 2^rightShift.
struct TimestampParams {
    /// The shift is 16 − ceil(log2(period)) held to 0…16, and the multiplier the period times
    /// 2^shift, truncated. Up to a period of 65536 ns the multiplier stays at most 65536, so a
    /// 16-bit chunk times it fits in 32 bits: for periods above half a nanosecond it lies in
    /// [32768, 65536] (the logarithm is taken in single precision), for periods of half a
    /// nanosecond or less the shift stays 16 and the multiplier is the period in units of
    /// 2^-16 ns. A period that is not a positive number converts every timestamp to 0.
    TimestampParams(uint32_t first,
                    uint32_t count,
                    uint32_t offset,
                    uint32_t quantization_mask,
                    float period);

    uint32_t first;
    uint32_t count;
    uint32_t offset;
    uint32_t quantizationMask;
    uint32_t multiplier;
    uint32_t rightShift;
};
static_assert(sizeof(TimestampParams) == 24);

/// The conversion program; `convertTicks` holds its arithmetic.
extern const char kTimestampConversionShader[];

/// Records a compute pass that converts, in place, the `query_count` timestamps that the resolve
/// described by the parameter buffer wrote into `timestamps` at `timestamps_offset`; queries
/// never written become 0. Only the resolved range is bound, so the offset may lie anywhere in a
/// buffer of any size; the parameters' own offset is then from the start of that range.
MaybeError EncodeConvertTimestampsToNanoseconds(CommandEncoder* encoder,
                                                BufferBase* timestamps,
                                                uint64_t timestamps_offset,
                                                BufferBase* availability,
                                                BufferBase* params,
                                                uint32_t query_count);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_QUERY_HELPER_H_
