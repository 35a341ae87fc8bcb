#include "host/native/files/resampler.h"

#include <soxr.h>

#include <cmath>

Resampler::Resampler() = default;

Resampler::~Resampler() {
    if (converter_ != nullptr) {
        soxr_delete(static_cast<soxr_t>(converter_));
    }
}

Refusal Resampler::open(uint32_t inputRate, uint32_t outputRate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t failure = nullptr;
    soxr_t converter = soxr_create(inputRate, outputRate, 2, &failure, &io, &quality, nullptr);
    if (converter == nullptr || failure != nullptr) {
        return Refusal::because(std::string("cannot set up the resampler: ") +
                                (failure ? failure : "unknown"));
    }
    converter_ = converter;
    ratio_ = static_cast<double>(outputRate) / inputRate;
    return {};
}

Refusal Resampler::process(const float* interleavedStereo, size_t frames,
                           std::vector<float>& output) {
    auto converter = static_cast<soxr_t>(converter_);
    const bool draining = interleavedStereo == nullptr;
    // Room for this block's share and for what the filter may still release; grown if needed.
    const size_t kept = output.size() / 2;
    size_t room =
        kept + static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio_)) + 1024;
    output.resize(2 * room);
    size_t produced = kept;
    size_t consumed = 0;
    for (;;) {
        size_t inputDone = 0;
        size_t outputDone = 0;
        const float* input = draining ? nullptr : interleavedStereo + 2 * consumed;
        const soxr_error_t failure =
            soxr_process(converter, input, frames - consumed, &inputDone,
                         output.data() + 2 * produced, room - produced, &outputDone);
        if (failure != nullptr) {
            return Refusal::because(std::string("resampling failed: ") + failure);
        }
        produced += outputDone;
        consumed += inputDone;
        if (produced == room) {
            room += 1024;
            output.resize(2 * room);
            continue;
        }
        // The converter stops early only when it ran out of room, so once room is left over it
        // has taken all input (or, draining, released all it held).
        if (draining || consumed == frames || (inputDone == 0 && outputDone == 0)) {
            break;
        }
    }
    output.resize(2 * produced);
    return {};
}
