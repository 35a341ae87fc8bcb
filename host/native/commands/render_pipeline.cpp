#include "host/native/commands/render_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "host/native/terminal/stop_signals.h"

namespace {

// A third of a second of the play: long enough that the threads hand blocks on and the files
// take their writes a few hundred times a minute of sound, not thousands.
constexpr size_t blockFrames = 16384;
// How far the play may run ahead of the slowest file: the files' threads always find a block
// while the play makes the next.
constexpr size_t ringBlocks = 4;

// Frames of one output, left as they are when made: a block is written before it is read, and
// zeroing every block first cost a short render a tenth of its instructions and its pages.
using Frames = std::unique_ptr<float[]>;

Frames framesOfBlock() {
    return Frames(new float[2 * blockFrames]);
}

// A block of the play: the mix's frames and each stem's, until every output has written it.
struct Block {
    std::vector<Frames> frames;
    size_t count = 0;
    bool last = false;
};

class Pipeline {
  public:
    Pipeline(RenderSession& session, const std::vector<SoundOutput*>& outputs, bool watched)
        : session_(session),
          watched_(watched),
          outputs_(outputs),
          written_(outputs.size(), 0),
          busy_(outputs.size(), false),
          ring_(ringBlocks),
          playDone_(session.finished()) {
        for (size_t k = 0; k < outputs.size(); ++k) {
            made_.push_back(framesOfBlock());
            for (Block& block : ring_) {
                block.frames.push_back(framesOfBlock());
            }
        }
    }

    void work();
    // Waits for the threads' work to end, telling `progress` as the play goes.
    void follow(unsigned threads, const std::function<void(double)>& progress);
    PipelineResult result() const { return result_; }

  private:
    size_t oldestUnwritten() const { return *std::min_element(written_.begin(), written_.end()); }
    bool wantsBlock() const {
        return !playing_ && !playDone_ && rendered_ - oldestUnwritten() < ring_.size();
    }
    // An output not being written with a block rendered and not yet written, taken in turn from
    // the last one handed out, so that the threads spread over the outputs.
    bool outputToWrite(size_t& output);
    void renderBlock(Block& block);

    RenderSession& session_;
    bool watched_;  // someone follows the progress
    const std::vector<SoundOutput*>& outputs_;
    std::vector<size_t> written_;  // each output's blocks written
    std::vector<bool> busy_;       // a thread is writing the output
    std::vector<Block> ring_;      // block b in ring_[b % size]
    std::vector<Frames> made_;     // the play's frames, before they go to a block
    size_t rendered_ = 0;          // blocks of the play made
    bool playing_ = false;         // a thread is making the next block
    bool playDone_;
    bool stopped_ = false;  // a refusal or a stop signal: every thread leaves
    size_t nextOutput_ = 0;
    double progress_ = 0;
    unsigned finishedThreads_ = 0;
    PipelineResult result_;
    std::mutex lock_;
    std::condition_variable changed_;  // work for a waiting thread: a block, room for one
    std::condition_variable ended_;    // a thread has left
};

bool Pipeline::outputToWrite(size_t& output) {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        const size_t o = (nextOutput_ + i) % outputs_.size();
        if (!busy_[o] && written_[o] < rendered_) {
            output = o;
            nextOutput_ = o + 1;
            return true;
        }
    }
    return false;
}

// The play's frames go to a buffer that stays with the play and are copied into the block a
// whole buffer at a time: made straight into a block that other threads have just read, every
// line of it is taken back from their caches (a fifth more of the play's time, measured).
void Pipeline::renderBlock(Block& block) {
    float* stems[playerChannelCount];
    for (size_t k = 1; k < made_.size(); ++k) {
        stems[k - 1] = made_[k].get();
    }
    block.count = session_.stemCount() > 0 ? session_.render(made_[0].get(), stems, blockFrames)
                                           : session_.render(made_[0].get(), blockFrames);
    block.last = session_.finished();
    for (size_t k = 0; k < made_.size(); ++k) {
        std::memcpy(block.frames[k].get(), made_[k].get(), 2 * block.count * sizeof(float));
    }
}

void Pipeline::work() {
    std::unique_lock<std::mutex> lock(lock_);
    while (!stopped_) {
        if (wantsBlock()) {
            playing_ = true;
            Block& block = ring_[rendered_ % ring_.size()];
            lock.unlock();
            const bool stop = StopSignals::caught() != 0;
            if (!stop) {
                renderBlock(block);
            }
            const double progress = watched_ ? session_.progress() : 0.0;
            lock.lock();
            playing_ = false;
            if (stop) {
                result_.interrupted = true;
                stopped_ = true;
            } else {
                ++rendered_;
                playDone_ = block.last;
                progress_ = progress;
            }
            changed_.notify_all();
            continue;
        }
        size_t output = 0;
        if (outputToWrite(output)) {
            busy_[output] = true;
            const Block& block = ring_[written_[output] % ring_.size()];
            lock.unlock();
            Refusal refusal =
                outputs_[output]->write(block.frames[output].get(), block.count, block.last);
            lock.lock();
            const bool wasFull = rendered_ - oldestUnwritten() == ring_.size();
            busy_[output] = false;
            ++written_[output];
            if (refusal && !stopped_) {
                result_.refusal = std::move(refusal);
                result_.failedOutput = output;
                stopped_ = true;
            }
            // Only room for the next block, or the end, can be what a waiting thread waits for.
            if (stopped_ || (wasFull && rendered_ - oldestUnwritten() < ring_.size()) ||
                (playDone_ && oldestUnwritten() == rendered_)) {
                changed_.notify_all();
            }
            continue;
        }
        if (playDone_ && oldestUnwritten() == rendered_) {
            break;
        }
        changed_.wait(lock);
    }
    ++finishedThreads_;
    changed_.notify_all();
    ended_.notify_one();
}

// The bar moves every 20 ms, and the wait ends as soon as the last thread does: a short render
// costs its own time, not a whole period.
void Pipeline::follow(unsigned threads, const std::function<void(double)>& progress) {
    std::unique_lock<std::mutex> lock(lock_);
    while (finishedThreads_ < threads) {
        if (progress) {
            const double fraction = progress_;
            lock.unlock();
            progress(fraction);
            lock.lock();
        }
        ended_.wait_for(lock, std::chrono::milliseconds(20),
                        [&] { return finishedThreads_ == threads; });
    }
}

}  // namespace

PipelineResult renderThroughOutputs(RenderSession& session,
                                    const std::vector<SoundOutput*>& outputs, unsigned threads,
                                    const std::function<void(double)>& progress) {
    threads = std::max(threads, 1u);
    Pipeline pipeline(session, outputs, static_cast<bool>(progress));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&pipeline] { pipeline.work(); });
    }
    pipeline.follow(threads, progress);
    for (std::thread& worker : workers) {
        worker.join();
    }
    return pipeline.result();
}

Refusal finishOutputs(const std::vector<SoundOutput*>& outputs, unsigned threads) {
    std::vector<Refusal> refusals(outputs.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < outputs.size(); i = next++) {
            refusals[i] = outputs[i]->finish();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < std::min<size_t>(std::max(threads, 1u), outputs.size()); ++t) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (Refusal& refusal : refusals) {
        if (refusal) {
            return std::move(refusal);
        }
    }
    return {};
}
