// The zarn fuzz harness's one step, shared by the libFuzzer target (fuzz_zarn.c, built by
// scripts/fuzz with clang and ASan + UBSan) and the regression test in the normal build
// (tests/media/tst_zarn.cpp runs every file of tests/fuzz/seeds and tests/fuzz/crashes).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opens `data` as a zarn container over a custom byte stream that behaves like the player's
// byte source (131072-byte buffer, AVSEEK_SIZE answered with the size, any other
// seek absolute), reads every packet, walks the index as the playable-time scan does, and
// seeks in all three modes (and with AVSEEK_FLAG_ANY, as the audio-only decoder does) to
// targets around the start, middle, end and past the end, reading a few packets after each.
// Returns the result of opening (0 or a negative error); the harness crashes on a fault.
int zarn_fuzz_one(const uint8_t* data, size_t size);

#ifdef __cplusplus
}
#endif
