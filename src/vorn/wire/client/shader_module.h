// The client's shader module: requests for its compilation messages.
#ifndef SRC_VORN_WIRE_CLIENT_SHADER_MODULE_H_
#define SRC_VORN_WIRE_CLIENT_SHADER_MODULE_H_

#include <cstdint>

#include "vorn/wire/client/object_base.h"
#include "vorn/wire/client/request_tracker.h"
#include "vorn/wire/wire_cmd_autogen.h"

namespace vorn::wire::client {

class ShaderModule final : public ObjectBase {
  public:
    static constexpr ObjectType kType = ObjectType::ShaderModule;

    using ObjectBase::ObjectBase;
    // Pending requests get Unknown.
    ~ShaderModule() override;
    // Pending requests get DeviceLost.
    void OnDisconnect() override;

    // Every call asks the server again.
    void GetCompilationInfo(WGPUCompilationInfoCallback callback, void* userdata);
    bool OnCompilationInfoReply(uint64_t serial,
                                WGPUCompilationInfoRequestStatus status,
                                const WGPUCompilationInfo* info);

  private:
    struct CompilationInfoRequest {
        WGPUCompilationInfoCallback callback;
        void* userdata;
    };

    void AnswerAll(WGPUCompilationInfoRequestStatus status);

    RequestTracker<CompilationInfoRequest> compilationInfoRequests_;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_SHADER_MODULE_H_
