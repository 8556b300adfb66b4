// What the tests of the internal blits share: the commands a command buffer recorded, in a
// readable form, and WGSL functions of the embedded programs run on the host.

#ifndef SRC_VORN_NATIVE_BLIT_TEST_UTILS_H_
#define SRC_VORN_NATIVE_BLIT_TEST_UTILS_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/str_format.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/function_evaluator_for_testing.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/commands.h"
#include "webgpu/webgpu.h"

namespace vorn::native::testing_utils {

/// One line per recorded command: its name, and the numbers of draws, dispatches, scissors,
/// viewports and stencil references ("Draw 3 1 0 8").
inline std::vector<std::string> RecordedCommands(WGPUCommandBuffer commands) {
    // The handle is cast straight to the implementation's class, so the command buffer has to come
    // from this implementation and not from a layer wrapped around it.
    CommandIterator* iterator = reinterpret_cast<CommandBufferBase*>(commands)->GetCommands();
    std::vector<std::string> lines;
    Command type;
    // An id and its payload lie one after the other in the stream. Each case therefore has to
    // consume the payload, by NextCommand or SkipCommand, before the loop asks for the next id.
    while (iterator->NextCommandId(&type)) {
        switch (type) {
            case Command::Draw: {
                auto* draw = iterator->NextCommand<DrawCmd>();
                // The order is that of the draw call's arguments, so a full-screen triangle drawn
                // by APIDraw(3, 1, 0, 0) reads "Draw 3 1 0 0".
                lines.push_back(absl::StrFormat("Draw %u %u %u %u", draw->vertexCount,
                                                draw->instanceCount, draw->firstVertex,
                                                draw->firstInstance));
                break;
            }
            case Command::Dispatch: {
                auto* dispatch = iterator->NextCommand<DispatchCmd>();
                lines.push_back(
                    absl::StrFormat("Dispatch %u %u %u", dispatch->x, dispatch->y, dispatch->z));
                break;
            }
            case Command::SetScissorRect: {
                auto* scissor = iterator->NextCommand<SetScissorRectCmd>();
                lines.push_back(absl::StrFormat("SetScissorRect %u %u %u %u", scissor->x,
                                                scissor->y, scissor->width, scissor->height));
                break;
            }
            case Command::SetViewport: {
                auto* viewport = iterator->NextCommand<SetViewportCmd>();
                // The viewport is held in floating point; %g drops trailing zeros, so a width of
                // 16.0 prints as "16". The depth range is left out of the line.
                lines.push_back(absl::StrFormat("SetViewport %g %g %g %g", viewport->x, viewport->y,
                                                viewport->width, viewport->height));
                break;
            }
            case Command::SetStencilReference: {
                auto* reference = iterator->NextCommand<SetStencilReferenceCmd>();
                lines.push_back(absl::StrFormat("SetStencilReference %u", reference->reference));
                break;
            }
            default: {
                // Indexed by the numeric value of the command, so the entries have to stand in the
                // order of the `Command` enum. Commands with a case of their own, such as Draw,
                // keep their entry here, because leaving one out would shift the names after it.
                static constexpr const char* kNames[] = {"BeginComputePass",
                                                         "BeginOcclusionQuery",
                                                         "BeginRenderPass",
                                                         "ClearBuffer",
                                                         "CopyBufferToBuffer",
                                                         "CopyBufferToTexture",
                                                         "CopyTextureToBuffer",
                                                         "CopyTextureToTexture",
                                                         "Dispatch",
                                                         "DispatchIndirect",
                                                         "Draw",
                                                         "DrawIndexed",
                                                         "DrawIndirect",
                                                         "DrawIndexedIndirect",
                                                         "EndComputePass",
                                                         "EndOcclusionQuery",
                                                         "EndRenderPass",
                                                         "ExecuteBundles",
                                                         "InsertDebugMarker",
                                                         "PixelLocalStorageBarrier",
                                                         "PopDebugGroup",
                                                         "PushDebugGroup",
                                                         "ResolveQuerySet",
                                                         "SetComputePipeline",
                                                         "SetRenderPipeline",
                                                         "SetStencilReference",
                                                         "SetViewport",
                                                         "SetScissorRect",
                                                         "SetBlendConstant",
                                                         "SetBindGroup",
                                                         "SetIndexBuffer",
                                                         "SetVertexBuffer",
                                                         "WriteBuffer",
                                                         "WriteTimestamp"};
                // Stops the build when a command is added to or removed from the enum without the
                // same change in the table. It compares the count alone, so the order remains the
                // editor's duty.
                static_assert(std::size(kNames) == kCommandCount);
                lines.push_back(kNames[static_cast<uint32_t>(type)]);
                // The name is enough for these commands, but their payload still has to be stepped
                // over.
                SkipCommand(iterator, type);
                break;
            }
        }
    }
    return lines;
}

/// A WGSL program of the implementation, resolved, whose functions of plain values run on the
/// host with the language's run-time semantics.
class WgslFunctions {
  public:
    // The text is copied into the source file object, so the caller's view need not outlive the
    // constructor.
    explicit WgslFunctions(std::string_view wgsl)
        : file_(std::make_unique<kest::Source::File>("internal.wgsl", std::string(wgsl))),
          program_(kest::wgsl::reader::Parse(file_.get())) {
        // A program that does not parse or resolve fails the running test, with the reader's
        // diagnostics as the message.
        EXPECT_TRUE(program_.IsValid()) << program_.Diagnostics().Str();
        evaluator_ = std::make_unique<kest::ast::transform::FunctionEvaluator>(program_);
    }

    using Value = kest::core::constant::Value;
    // U and F make the scalar arguments for Call. WGSL does not convert between u32 and f32 values
    // implicitly, so the choice has to match the type of the parameter.
    const Value* U(uint32_t v) { return evaluator_->U32(v); }
    const Value* F(float v) { return evaluator_->F32(v); }
    // UVec({4, 0, 0, 1}) makes the `vec4u` that `locateByte` returns for column byte 4 of the
    // first row, so a test can pass such a location on to `byteOf` or `assembleWord`.
    const Value* UVec(std::initializer_list<uint32_t> values) {
        kest::Vector<const Value*, 4> elements;
        for (uint32_t v : values) {
            elements.Push(U(v));
        }
        return evaluator_->Vec(elements);
    }
    // Kept apart from UVec because the elements of a WGSL vector share one type.
    const Value* FVec(std::initializer_list<float> values) {
        kest::Vector<const Value*, 4> elements;
        for (float v : values) {
            elements.Push(F(v));
        }
        return evaluator_->Vec(elements);
    }

    /// The result of `function`; null, with a test failure, when it cannot run.
    const Value* Call(std::string_view function, std::vector<const Value*> args) {
        // Arguments are matched by position. The longest list among the texture-to-buffer
        // functions is that of `assembleWord`, with ten values, which fits the 12 given here.
        const Value* result =
            evaluator_->Call(function, kest::Vector<const Value*, 12>(std::move(args)));
        EXPECT_NE(result, nullptr) << function << ": " << evaluator_->Error();
        return result;
    }
    uint32_t CallU32(std::string_view function, std::vector<const Value*> args) {
        const Value* result = Call(function, std::move(args));
        return result != nullptr ? result->ValueAs<uint32_t>() : 0xDEADBEEF;
    }
    float CallF32(std::string_view function, std::vector<const Value*> args) {
        const Value* result = Call(function, std::move(args));
        // The constant is read as a double and narrowed again, which loses nothing for a value
        // that began as an f32. As in CallU32, the fallback follows a failure already recorded.
        return result != nullptr ? static_cast<float>(result->ValueAs<double>()) : -1e30f;
    }
    // For functions that return a vector. A call that could not run gives an empty vector, so
    // check the size before indexing the result.
    std::vector<uint32_t> CallUVec(std::string_view function, std::vector<const Value*> args) {
        return Elements<uint32_t>(Call(function, std::move(args)));
    }
    std::vector<float> CallFVec(std::string_view function, std::vector<const Value*> args) {
        // The elements are read as doubles, as in CallF32, and narrowed one by one by the range
        // constructor below.
        std::vector<double> values = Elements<double>(Call(function, std::move(args)));
        return std::vector<float>(values.begin(), values.end());
    }

  private:
    template <typename T>
    static std::vector<T> Elements(const Value* value) {
        std::vector<T> elements;
        // Call reports the failure but does not stop the test, so a null value does arrive here.
        if (value == nullptr) {
            return elements;
        }
        for (uint64_t i = 0; i < value->NumElements(); ++i) {
            elements.push_back(value->Index(i)->ValueAs<T>());
        }
        return elements;
    }

    // The order of these three members matters. The program is parsed from the file and the
    // evaluator is built on the program; members are constructed in this order and destroyed in
    // reverse, so each one outlives what was built from it.
    std::unique_ptr<kest::Source::File> file_;
    kest::Program program_;
    std::unique_ptr<kest::ast::transform::FunctionEvaluator> evaluator_;
};

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_BLIT_TEST_UTILS_H_
