/*
 * Strikes single notes through a player that is never ticked, and renders what the chip makes of
 * them. The player's register writes come back through queueWrite, which queues them under the
 * shared dueSample_. Nothing sounds until render carries frame_ forward and hands the queued
 * writes to the synth.
 */
#include "playback/model/audition_model.h"

#include <algorithm>
#include <memory>

#include "player/player_view.h"
#include "player/tune_image.h"

namespace {

void noWrite(void*, uint16_t, uint8_t) {}

}  // namespace

AuditionModel::Slots AuditionModel::slotsOf(const uint8_t* image) {
    auto scratch = std::make_unique<TunePlayer>();
    loadTune(*scratch, image, noWrite, nullptr);
    const PlayerView loaded(*scratch);
    Slots slots;
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i] = *loaded.instrument(static_cast<uint8_t>(i + 1));
    }
    return slots;
}

AuditionModel::AuditionModel(const uint8_t* image) {
    // Loading already calls queueWrite, so the reset writes are queued while dueSample_ is still
    // 0.
    loadTune(player_, image, queueWrite, this);
}

void AuditionModel::queueWrite(void* context, uint16_t reg, uint8_t value) {
    auto* model = static_cast<AuditionModel*>(context);
    model->writes_.add(model->dueSample_, reg, value);
}

void AuditionModel::useSlots(const Slots& slots) {
    for (size_t i = 0; i < slots.size(); ++i) {
        player_.setInstrument(static_cast<uint8_t>(i + 1), slots[i]);
    }
}

void AuditionModel::strike(uint8_t channel, uint8_t note, uint8_t instrument, uint8_t volume) {
    if (channel >= playerChannelCount) {
        return;
    }
    // Must precede executeNote, whose writes take this time in queueWrite.
    dueSample_ = pacing::firstSampleAtFrame(frame_);
    // The low four bits are the number, the next three the octave: 0x35 gives number 5, octave 3.
    const auto number = static_cast<int8_t>(note & 0x0F);
    const auto octave = static_cast<int8_t>((note >> 4) & 0x07);
    const bool setsVolume = volume != keepVolume;
    player_.executeNote(channel, number, octave, instrument,
                        setsVolume ? tune_image::commandSetVolume : 0, setsVolume ? volume : 0,
                        NoteSource::Pattern, 0);
}

size_t AuditionModel::render(float* interleavedStereo, size_t frames) {
    size_t done = 0;
    while (done < frames) {
        // With the due writes out first, the next one waiting lies after frame_, so step is never
        // 0 and the loop ends.
        writes_.applyDue(frame_, synth_);
        const size_t step =
            static_cast<size_t>(std::min<uint64_t>(frames - done, writes_.nextFrame() - frame_));
        synth_.generate(interleavedStereo + 2 * done, step);
        frame_ += step;
        done += step;
    }
    return done;
}

void AuditionModel::setAudibleChannels(uint16_t players) {
    synth_.setChannelMask(chipChannelMask(static_cast<uint16_t>(players & allPlayerChannels)));
}

void AuditionModel::takeChannelPeaks(uint16_t peaks[playerChannelCount]) {
    uint16_t chip[opl3::channelCount];
    synth_.takeChannelPeaks(chip);
    playerChannelPeaks(chip, peaks);
}
