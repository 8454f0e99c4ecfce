// The entry of one fuzzer executable: libFuzzer hands every input to the one target
// linked beside this file.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzz::targets().size() != 1) {
        std::fprintf(stderr, "a fuzzer links exactly one target\n");
        std::abort();
    }
    fuzz::targets().front().run(data, size);
    return 0;
}
