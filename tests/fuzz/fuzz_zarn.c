// libFuzzer entry point of the zarn demuxer fuzz target (built by scripts/fuzz).
#include "zarn_fuzz.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zarn_fuzz_one(data, size);
    return 0;
}
