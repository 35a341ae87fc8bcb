// The register trace: every write of load as "0 RRR VV", then each tick's writes as "t RRR VV"
// followed by "t end B", B being what tick returned.
#ifndef FMTUNE_PLAYBACK_EXPORTS_REGISTER_TRACE_H
#define FMTUNE_PLAYBACK_EXPORTS_REGISTER_TRACE_H

#include <cstddef>
#include <cstdint>
#include <string>

// Receives the trace text in pieces of whole lines; where it goes is the host's business.
typedef void (*TraceSink)(void* context, const char* text, size_t length);

class RegisterTrace {
  public:
    RegisterTrace(TraceSink sink, void* context) : sink_(sink), sinkContext_(context) {}
    ~RegisterTrace() { flush(); }
    RegisterTrace(const RegisterTrace&) = delete;
    RegisterTrace& operator=(const RegisterTrace&) = delete;

    // The RegisterWriter to hand to load; the context is this trace.
    static void write(void* context, uint16_t reg, uint8_t value);

    void setTick(uint32_t tick) { tick_ = tick; }
    void endTick(bool repeated);
    void flush();

  private:
    void append(const char* text, size_t length);
    TraceSink sink_;
    void* sinkContext_;
    uint32_t tick_ = 0;
    std::string pending_;
};

// Loads the image into a fresh player and traces load plus `ticks` ticks into the sink.
void traceTune(const uint8_t* image, uint32_t ticks, TraceSink sink, void* context);

// The play as play and render hear it: load, the ticks up to the one that reports the first
// repeat (or the play's tick limit), then the final reset's writes, numbered with that last
// tick because they fall on its frame. Replayed into the chip at the ticks' frames, this gives
// exactly what render writes. Returns the last tick.
uint32_t traceTunePlay(const uint8_t* image, TraceSink sink, void* context);

#endif
