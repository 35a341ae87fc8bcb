// Stems from one pass: a session split into stems hands out, for each stem, the frames that a
// session of the same options hearing only that channel hands out, float for float, and the mix
// a session without stems does. On tunes to their end (the final reset, the release, the end
// fade), with a fade and loops, a start, muted channels; and on register logs that clip, pair,
// drum and switch modes under the writes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/tune_authoring.h"
#include "playback/log_readers/log_reader.h"
#include "playback/model/render_session.h"
#include "tests/playback/view/view_fixture.h"
#include "tests/support/log_builder.h"
#include "tools/register_trace.h"
#include "tune/builtin_tune.h"

namespace {

using MakeSession = std::function<std::unique_ptr<RenderSession>(const RenderOptions&)>;

// Everything the session hands out, `block` frames at a time: the mix, then each stem.
std::vector<std::vector<float>> wholeRender(RenderSession& session, size_t block) {
    // With no stems split, stems is 0 and the mix alone is kept in all[0]; otherwise stem k lands
    // in all[1 + k].
    const unsigned stems = session.stemCount();
    std::vector<std::vector<float>> all(1 + stems);
    // Each buffer holds two floats a frame, left and right interleaved. The outer vector is not
    // resized after this, so the pointers gathered in stemParts stay good for the whole render.
    std::vector<std::vector<float>> part(1 + stems, std::vector<float>(2 * block));
    std::vector<float*> stemParts;
    for (unsigned k = 0; k < stems; ++k) {
        stemParts.push_back(part[1 + k].data());
    }
    while (!session.finished()) {
        const size_t frames = stems > 0 ? session.render(part[0].data(), stemParts.data(), block)
                                        : session.render(part[0].data(), block);
        // The last block can be shorter than asked for, so 2 * frames floats are copied and not
        // the whole buffer, whose tail would still hold samples of the block before.
        for (unsigned k = 0; k <= stems; ++k) {
            all[k].insert(all[k].end(), part[k].begin(),
                          part[k].begin() + static_cast<std::ptrdiff_t>(2 * frames));
        }
    }
    return all;
}

// Renders once with stems, then once more for the mix and once for each audible channel, and
// compares the results. The split session runs at the caller's block size and the others at 4096,
// so a result that hung on where the blocks are cut would show up as a mismatch too.
void expectStemsOfOnePass(const MakeSession& make, const RenderOptions& options, size_t block) {
    std::vector<uint16_t> stems;
    for (unsigned c = 0; c < playerChannelCount; ++c) {
        // Muted channels get no stem, so a stem's index is not its channel number: an audible mask
        // of binary 101 gives the stems {1, 4}, and stem 1 is the channel of bit 2.
        if ((options.audible >> c) & 1u) {
            stems.push_back(static_cast<uint16_t>(1u << c));
        }
    }
    std::unique_ptr<RenderSession> split = make(options);
    split->splitStems(stems);
    // This has to stop the test on failure, because the code below indexes together[1 + k] for
    // each mask asked for.
    ASSERT_EQ(split->stemCount(), stems.size());
    const std::vector<std::vector<float>> together = wholeRender(*split, block);
    std::unique_ptr<RenderSession> mix = make(options);
    // Comparing inside EXPECT_TRUE reports a bare false; EXPECT_EQ on the vectors would print
    // their contents.
    EXPECT_TRUE(together[0] == wholeRender(*mix, 4096)[0]) << "the mix";
    // Gathered over the stems together, since a single channel may rest for the whole play.
    // Without it two silent renders would count as a match.
    bool sounded = false;
    for (size_t k = 0; k < stems.size(); ++k) {
        RenderOptions alone = options;
        alone.audible = stems[k];
        std::unique_ptr<RenderSession> session = make(alone);
        const std::vector<float> expected = wholeRender(*session, 4096)[0];
        // Equal lengths are required before the loop below indexes both vectors by the same i.
        ASSERT_EQ(together[1 + k].size(), expected.size()) << "stem " << k;
        size_t mismatches = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            // The comparison adds 0 or 1, so a broken stem gives one failure with a count instead
            // of one for each sample.
            mismatches += together[1 + k][i] != expected[i];
            sounded = sounded || expected[i] != 0.0f;
        }
        EXPECT_EQ(mismatches, 0u) << "stem of channel mask " << stems[k];
    }
    EXPECT_TRUE(sounded);
}

// The returned function holds a reference to the image, so the image must outlive it; passing a
// temporary would leave it dangling.
MakeSession tuneSessions(const std::vector<uint8_t>& image) {
    return [&image](const RenderOptions& options) {
        return std::make_unique<RenderSession>(image.data(), options);
    };
}

std::vector<uint8_t> builtin() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

std::vector<uint8_t> example(const std::string& name) {
    std::ifstream in(std::string(FMTUNE_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream source;
    source << in.rdbuf();
    const authoring::BuildResult built = authoring::buildTune(source.str(), name);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so need a
    // void function.
    EXPECT_FALSE(built.refusal) << name << ": " << built.refusal.reason;
    return built.image;
}

TEST(Stems, OfOnePassAreEachChannelsOwnSessionOnTunes) {
    const std::vector<uint8_t> fixture = view_fixture::image();
    const std::vector<uint8_t> tune = builtin();
    const std::vector<uint8_t> clockwork = example("clockwork.tune");
    RenderOptions plain;
    RenderOptions faded;
    faded.loops = 2;
    faded.fadeSeconds = 1.5;
    RenderOptions muted;
    // Clears bits 1 and 4, so the split session has gaps between its stems' channels.
    muted.audible = static_cast<uint16_t>(allPlayerChannels & ~((1u << 1) | (1u << 4)));
    RenderOptions started;
    started.hasStart = true;
    started.start = 1;
    RenderOptions cut;
    cut.lengthSeconds = 12;
    // The image is held by reference, which is why the three images above are named locals that
    // live as long as the table.
    struct Case {
        const char* name;
        const std::vector<uint8_t>& image;
        RenderOptions options;
        size_t block;
    };
    const Case cases[] = {
        {"the fixture to its end", fixture, plain, 4096},
        {"the fixture, two loops and a fade", fixture, faded, 1000},
        {"the fixture from position 1", fixture, started, 333},
        {"the built-in tune, cut", tune, cut, 4096},
        {"the built-in tune, cut, two channels muted", tune,
         [&] {
             // Joins the 12 second cut with the mask of the muted case; o is a copy, so the plain
             // cut case keeps its own mask.
             RenderOptions o = cut;
             o.audible = muted.audible;
             return o;
         }(),
         777},
        {"clockwork to its end", clockwork, plain, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectStemsOfOnePass(tuneSessions(c.image), c.options, c.block);
    }
}

// A synth stream (one tick a frame) as a VGM log at 44100 Hz.
RegisterLog logOf(const std::string& name) {
    ParsedTrace trace;
    std::string error;
    EXPECT_TRUE(readRegisterTrace(
        std::string(FMTUNE_SOURCE_DIR) + "/tests/synth/streams/" + name + ".trace", trace, error))
        << error;
    log_builder::Vgm vgm;
    uint64_t now = 0;
    for (const TimedWrite& w : trace.writes) {
        // Each write's time is converted from the start of the trace and rounded down, not its
        // distance from the write before, so rounding does not add up. Frame 100 becomes sample 88
        // and frame 101 sample 89; frames 0 and 1 both become sample 0, with a wait of 0 between
        // them.
        const uint64_t sample = w.frame * 44100 / 49716;
        // The subtraction is unsigned, so the trace's writes must come in order of time.
        vgm.wait(static_cast<uint32_t>(sample - now));
        now = sample;
        vgm.opl3(w.reg, w.value);
    }
    // Waits out the time after the last write, so the log lasts as long as the trace.
    vgm.wait(static_cast<uint32_t>(trace.frames * 44100 / 49716 - now));
    RegisterLog log;
    EXPECT_FALSE(readRegisterLog(vgm.build(), log));
    return log;
}

TEST(Stems, OfOnePassAreEachChannelsOwnSessionOnLogs) {
    RenderOptions plain;
    RenderOptions faded;
    faded.fadeSeconds = 0.5;
    RenderOptions muted;
    muted.audible = static_cast<uint16_t>(allPlayerChannels & ~(1u << 6));
    const RenderOptions options[] = {plain, faded, muted};
    for (const char* name : {"clipping", "adversarial-1", "adversarial-2", "adversarial-paced-3",
                             "four-op-algorithms", "rhythm-instruments", "mode-switch-orders"}) {
        const RegisterLog log = logOf(name);
        // Holds the log by reference; the sessions made from it are gone before this turn of the
        // loop ends.
        const MakeSession make = [&log](const RenderOptions& o) {
            return std::make_unique<RenderSession>(log, o);
        };
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(name) + ", options " + std::to_string(i));
            // Index 1 is the faded case, the one rendered in blocks of 500.
            expectStemsOfOnePass(make, options[i], i == 1 ? 500 : 4096);
        }
    }
}

}  // namespace
