// A MIDI keyboard's note from its bytes to the first block of the live mix that sounds: the
// bytes read by the stream reader, made a note over a play's channel, struck on the mixer's
// audition chip, and blocks rendered until one is not silent. What the device adds on top (the
// wait for the next callback, at most one buffer: 512 frames in the editor, 1024 in play, and
// the device's own buffering) is not in here; the counters say how far into the block the note
// sounded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "host/common/live_input/midi_play_notes.h"
#include "host/common/live_mix/live_mixer.h"
#include "midi/midi_stream_reader.h"
#include "tune/builtin_tune.h"

namespace {

void MidiByteToFirstSound(benchmark::State& state) {
    const size_t blockFrames = static_cast<size_t>(state.range(0));
    LiveMixer mixer;
    mixer.openAudition(std::make_unique<AuditionModel>(builtinTuneImage));
    std::vector<float> block(2 * blockFrames);
    const uint8_t noteOn[] = {0x90, 0x3C, 0x64};
    const uint8_t noteOff[] = {0x80, 0x3C, 0x00};
    MidiStreamReader reader;
    MidiPlaySettings settings;
    settings.instrument = 8;  // the pluck: a sharp attack
    MidiPlayNotes notes(settings);
    uint64_t soundFrames = 0;
    uint64_t struck = 0;
    for (auto _ : state) {
        MidiMessage message;
        for (uint8_t byte : noteOn) {
            if (reader.feed(byte, message)) {
                if (const auto note = notes.take(message)) {
                    mixer.note(*note);
                }
            }
        }
        bool heard = false;
        while (!heard) {
            mixer.render(block.data(), blockFrames);
            for (float sample : block) {
                if (std::fabs(sample) >= LiveMixer::quiet) {
                    heard = true;
                    break;
                }
            }
        }
        state.PauseTiming();
        LiveMixer::FirstSound sound;
        while (mixer.takeFirstSound(sound)) {
            soundFrames += sound.frame - sound.askedFrame;
            ++struck;
        }
        // Let it go and die away, so that the next note is struck from silence again.
        for (uint8_t byte : noteOff) {
            if (reader.feed(byte, message)) {
                if (const auto note = notes.take(message)) {
                    mixer.note(*note);
                }
            }
        }
        for (int i = 0; i < 200; ++i) {
            mixer.render(block.data(), blockFrames);
        }
        state.ResumeTiming();
    }
    state.counters["frames_to_sound"] =
        struck == 0 ? 0.0 : static_cast<double>(soundFrames) / static_cast<double>(struck);
}
BENCHMARK(MidiByteToFirstSound)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
