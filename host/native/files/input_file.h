// The file a command is given, read once and taken by the one intake rule that the page follows
// too (host/common/file_intake.h): the built-in tune when no file is named, and a gzip file
// inflated here first.
#ifndef FMTUNE_HOST_NATIVE_FILES_INPUT_FILE_H
#define FMTUNE_HOST_NATIVE_FILES_INPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/file_intake.h"
#include "outcome/refusal.h"

// An empty path is the built-in tune; "-" is standard input.
TakenInput readInput(const std::string& path);

// The whole file as it is, read once from one descriptor, so that a pipe, a process substitution
// or standard input ("-") works as a file does; at most the limit its first bytes give (see
// inputLimit) plus one, and refused past it; refused rather than waited on when a pipe gives
// nothing for 10 s. A refusal ("PATH: cannot open: ...") says why.
Refusal readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
// The same with the limit of one kind, whatever the first bytes say: the editor reads its source
// and its own files as tune source (maxSourceBytes), so a device or a binary file named to it is
// refused as source too large, not as an image.
Refusal readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit);

// The same for another kind of input, bounded by its own rule: the limit its first bytes and
// name give, and how a file past it is refused (host/common/bank_intake.h for banks).
struct SizeRule {
    size_t (*limit)(const uint8_t* first, size_t size, const std::string& name);
    Refusal (*tooLarge)(const std::string& name, uint64_t size, size_t limit, const uint8_t* first,
                        size_t firstSize);
};
Refusal readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, const SizeRule& rule);

#endif
