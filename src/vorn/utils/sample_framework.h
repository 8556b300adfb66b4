// What every sample program shares: the window, the device set-up direct or over the in-process
// wire, and the functions of the frame loop.
#ifndef SRC_VORN_UTILS_SAMPLE_FRAMEWORK_H_
#define SRC_VORN_UTILS_SAMPLE_FRAMEWORK_H_

#include "webgpu/webgpu_cpp.h"

struct GLFWwindow;

namespace vorn::utils {

// Opens the 640x480 window, creates the native instance, picks the adapter the options name,
// creates the device with the options' toggles, its surface and swap chain, and installs the C
// procedure table the command-buffer mode asks for. The device is the caller's, or null after a
// failure (its message is on the standard error); a null device must not be used.
wgpu::Device CreateSampleDevice();

// The format of the swap chain and of the samples' colour targets: BGRA8Unorm.
wgpu::TextureFormat GetPreferredSwapChainTextureFormat();
// The swap chain of the last device set-up, with a reference for the caller.
wgpu::SwapChain GetSampleSwapChain();
// The default view of a new 640x480 Depth24PlusStencil8 render attachment.
wgpu::TextureView CreateSampleDepthStencilView(const wgpu::Device& device);

// The end of a frame: over the wire, the commands go to the server and its answers come back
// (the device's callbacks run then), and a connection the server gave up is given up by the
// client, which answers what it waits for; then the window's events are polled.
void FlushAndPollEvents();
// Whether the window was asked to close.
bool SampleShouldQuit();
GLFWwindow* GetSampleWindow();
// Processes the native instance's events, ticking its devices, whatever table is installed.
void ProcessSampleInstanceEvents();

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_SAMPLE_FRAMEWORK_H_
