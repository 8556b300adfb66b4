// The textured triangle sample program: options, set-up, then one frame every 16 ms until the
// window closes.
#include <cstdio>

#include "samples/textured_triangle/textured_triangle.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/sample_options.h"
#include "vorn/utils/system_utils.h"

int main(int argc, const char* argv[]) {
    if (!vorn::utils::ParseSampleOptions(argc, argv)) {
        return 1;
    }
    if (!samples::textured_triangle::InitTexturedTriangle()) {
        std::fprintf(stderr, "The textured triangle sample has no device and stops.\n");
        return 1;
    }
    while (!vorn::utils::SampleShouldQuit()) {
        vorn::utils::ProcessSampleInstanceEvents();
        samples::textured_triangle::DrawTexturedTriangleFrame();
        vorn::utils::SleepMicroseconds(16000);
    }
    return 0;
}
