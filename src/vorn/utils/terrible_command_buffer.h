// The in-process transport of the wire: one buffer of bytes handed to a handler on every flush.
#ifndef SRC_VORN_UTILS_TERRIBLE_COMMAND_BUFFER_H_
#define SRC_VORN_UTILS_TERRIBLE_COMMAND_BUFFER_H_

#include <cstddef>
#include <memory>

#include "vorn/wire/command_handler.h"
#include "vorn/wire/command_serializer.h"

namespace vorn::utils {

class TerribleCommandBuffer final : public wire::CommandSerializer {
  public:
    static constexpr size_t kMaxAllocationSize = 1000000;

    TerribleCommandBuffer();
    explicit TerribleCommandBuffer(wire::CommandHandler* handler);
    ~TerribleCommandBuffer() override;

    // Bytes collected so far stay and go to the new handler at the next flush. Until a handler
    // is attached every flush fails and keeps the bytes.
    void AttachHandler(wire::CommandHandler* handler) { handler_ = handler; }
    void SetHandler(wire::CommandHandler* handler) { AttachHandler(handler); }

    void* GetCmdSpace(size_t size) override;
    // Hands every byte granted so far to the handler once. Grants made while the handler runs
    // (a callback that sends another command) stay for the next flush; a flush from inside the
    // handler is refused.
    bool Flush() override;
    size_t GetMaximumAllocationSize() const override { return kMaxAllocationSize; }
    // Withdraws the last grant, so that a command that failed to serialise leaves nothing.
    void OnSerializeError() override;
    bool FlushFailed() const override { return flushFailed_; }

    size_t GetGrantedSize() const { return granted_; }

  private:
    wire::CommandHandler* handler_ = nullptr;
    size_t granted_ = 0;
    size_t lastGrantStart_ = 0;
    bool hasLastGrant_ = false;
    bool flushing_ = false;
    bool flushFailed_ = false;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_TERRIBLE_COMMAND_BUFFER_H_
