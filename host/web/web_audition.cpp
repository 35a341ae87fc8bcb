/*
 * Renders the struck notes in blocks of 256 frames at the model's own rate and resamples them to
 * the output rate, both stages keeping their state between pulls.
 */
#include "host/web/web_audition.h"

namespace {

constexpr size_t synthStep = 256;

}  // namespace

WebAudition::WebAudition(const uint8_t* image, size_t size, uint32_t outputRate)
    : resampler_(AuditionModel::frameRate, outputRate), synthBlock_(2 * synthStep) {
    images_.push_back(std::make_unique<std::vector<uint8_t>>(image, image + size));
    model_ = std::make_unique<AuditionModel>(images_.back()->data());
}

void WebAudition::useInstruments(const uint8_t* image, size_t size) {
    // Added beside the older images, not over them; each vector has its own pointer, so its bytes
    // stay put when the list grows.
    images_.push_back(std::make_unique<std::vector<uint8_t>>(image, image + size));
    model_->useSlots(AuditionModel::slotsOf(images_.back()->data()));
}

void WebAudition::strike(uint8_t channel, uint8_t note, uint8_t instrument) {
    model_->strike(channel, note, instrument);
}

void WebAudition::pull(float* interleavedStereo, size_t frames) {
    while (resampler_.available() < frames) {
        model_->render(synthBlock_.data(), synthStep);
        resampler_.push(synthBlock_.data(), synthStep);
    }
    resampler_.pull(interleavedStereo, frames);
}
