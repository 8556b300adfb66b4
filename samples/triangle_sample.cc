// The plain triangle sample program: options, set-up, then one frame every 16 ms until the
// window closes.
#include <cstdio>

#include "samples/triangle/triangle.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/sample_options.h"
#include "vorn/utils/system_utils.h"

int main(int argc, const char* argv[]) {
    if (!vorn::utils::ParseSampleOptions(argc, argv)) {
        return 1;
    }
    if (!samples::triangle::InitTriangle()) {
        std::fprintf(stderr, "The triangle sample has no device and stops.\n");
        return 1;
    }
    while (!vorn::utils::SampleShouldQuit()) {
        vorn::utils::ProcessSampleInstanceEvents();
        samples::triangle::DrawTriangleFrame();
        vorn::utils::SleepMicroseconds(16000);
    }
    return 0;
}
