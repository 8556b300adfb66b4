// The triangle swarm sample program: options, set-up, then frames as fast as they come until the
// window closes, with the frame rate printed every 60 frames.
#include <cstdio>
#include <memory>

#include "samples/triangle_swarm/triangle_swarm.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/sample_options.h"
#include "vorn/utils/timer.h"

int main(int argc, const char* argv[]) {
    namespace swarm = samples::triangle_swarm;
    if (!vorn::utils::ParseSampleOptions(argc, argv)) {
        return 1;
    }
    if (!swarm::InitSwarm()) {
        std::fprintf(stderr, "The triangle swarm sample has no device and stops.\n");
        return 1;
    }
    std::unique_ptr<vorn::utils::Timer> timer = vorn::utils::MakeTimer();
    timer->Start();
    int32_t frame = 0;
    while (!vorn::utils::SampleShouldQuit()) {
        vorn::utils::ProcessSampleInstanceEvents();
        ++frame;
        swarm::DrawSwarmFrame(frame);
        if (frame % swarm::kFramesPerReport == 0) {
            std::printf("FPS: %lf\n", swarm::kFramesPerReport / timer->ElapsedSeconds());
            std::fflush(stdout);
            timer->Start();
        }
    }
    return 0;
}
