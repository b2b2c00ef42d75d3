// machine_limits: the machine's own limits for bench/cli_bench.py, one
// measurement a call.
//   machine_limits ceiling N      seconds of the compute loop alone and as N
//                                 copies at once, and the ratio per core
//   machine_limits write BYTES F  seconds of a plain write of BYTES to a new file F
#include "MachineLimits.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    using namespace tarnwick::bench;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "ceiling" && argc == 3) {
        const ParallelCeiling c = parallelCeiling(std::atoi(argv[2]));
        std::printf("%.6f %.6f %.4f\n", c.aloneSeconds, c.togetherSeconds, c.perCore());
        return 0;
    }
    if (mode == "write" && argc == 4) {
        std::printf("%.6f\n", plainWriteSeconds(argv[3], std::strtoull(argv[2], nullptr, 10)));
        return 0;
    }
    std::fprintf(stderr, "usage: machine_limits ceiling N | write BYTES FILE\n");
    return 2;
}
