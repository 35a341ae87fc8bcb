// Random tune images that the core's check accepts, written byte by byte without the authoring
// library's codec, and reaching for every oddity the format allows: duplicate records, algorithm 7,
// entries out of column order or repeated, empty entries, odd note bytes, free bits of channel
// riff entries, unusual list terminators and flag bits.
#ifndef FMTUNE_TESTS_AUTHORING_RANDOM_TUNE_IMAGE_H
#define FMTUNE_TESTS_AUTHORING_RANDOM_TUNE_IMAGE_H

#include <cstdint>
#include <vector>

std::vector<uint8_t> randomTuneImage(uint32_t seed);

#endif
