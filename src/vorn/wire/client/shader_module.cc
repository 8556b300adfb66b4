// The client's shader module, and the entry point that reaches it.
#include "vorn/wire/client/shader_module.h"

#include "vorn/wire/client/api_objects_autogen.h"
#include "vorn/wire/client/api_procs_autogen.h"
#include "vorn/wire/client/client.h"

namespace vorn::wire::client {

// The tracker is a member and is still alive while this body runs, so the callbacks are answered
// before it goes.
ShaderModule::~ShaderModule() {
    AnswerAll(WGPUCompilationInfoRequestStatus_Unknown);
}

void ShaderModule::OnDisconnect() {
    AnswerAll(WGPUCompilationInfoRequestStatus_DeviceLost);
}

// Requests answered here get null in place of the compilation information, so a callback must look
// at the status before it reads the pointer.
void ShaderModule::AnswerAll(WGPUCompilationInfoRequestStatus status) {
    compilationInfoRequests_.DrainAll([status](const CompilationInfoRequest& request) {
        if (request.callback != nullptr) {
            request.callback(status, nullptr, request.userdata);
        }
    });
}

void ShaderModule::GetCompilationInfo(WGPUCompilationInfoCallback callback, void* userdata) {
    Client* client = GetClient();
    // The callback runs inside this call; nothing is recorded and no command is sent.
    if (client->IsDisconnected()) {
        if (callback != nullptr) {
            callback(WGPUCompilationInfoRequestStatus_DeviceLost, nullptr, userdata);
        }
        return;
    }
    ShaderModuleGetCompilationInfoCmd cmd;
    cmd.shaderModuleId = GetWireId();
    // The serial ties the reply to this callback, so the request must be in the tracker before the
    // command leaves.
    cmd.requestSerial = compilationInfoRequests_.Add({callback, userdata});
    client->SerializeCommand(cmd);
}

bool ShaderModule::OnCompilationInfoReply(uint64_t serial,
                                          WGPUCompilationInfoRequestStatus status,
                                          const WGPUCompilationInfo* info) {
    // The request is moved into a local before the callback runs. The callback may then ask for
    // the information again under a new serial, and nothing after it reads a member of the module.
    std::optional<CompilationInfoRequest> request = compilationInfoRequests_.Take(serial);
    if (!request.has_value()) {
        return false;
    }
    // The information lives in the reply and is valid only during the callback.
    if (request->callback != nullptr) {
        request->callback(status, info, request->userdata);
    }
    return true;
}

void ClientShaderModuleGetCompilationInfo(WGPUShaderModule shaderModule,
                                          WGPUCompilationInfoCallback callback,
                                          void* userdata) {
    FromAPI(shaderModule)->GetCompilationInfo(callback, userdata);
}

}  // namespace vorn::wire::client
