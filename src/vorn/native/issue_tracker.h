// Where messages send users: the addresses of the project's issue-tracker entries.

#ifndef SRC_VORN_NATIVE_ISSUE_TRACKER_H_
#define SRC_VORN_NATIVE_ISSUE_TRACKER_H_

namespace vorn::native {

/// The tracker of the shader compiler, for SPIR-V that it produced and that fails validation.
inline constexpr char kShaderCompilerIssueTracker[] = "https://issues.vorn.dev/kest";

/// The entry that explains why 3D textures are no render attachments without the unsafe APIs.
inline constexpr char k3DRenderAttachmentIssue[] =
    "https://issues.vorn.dev/texture-3d-render-attachment";

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ISSUE_TRACKER_H_
