// The synth in the browser: FluidSynth built for the web (js-synthesizer),
// which the page loads beside the game with its soundfont from the page's
// own folder. The calls go through small JavaScript functions; the page
// hands over the synth library, the soundfont's bytes and its name as
// Module.moonlineSynthLibrary, Module.moonlineSoundFont (a promise) and
// Module.moonlineSoundFontName. The title does not wait for the soundfont:
// its load goes on while the game runs.
#include "sdl_audio/synth.h"

#include <emscripten.h>

#include "web/browser.h"
#include "log.h"

namespace {

struct SynthState {
    // The page's synth has its soundfont.
    bool loaded = false;
};

SynthState synthState;

// Begins making a synth at sampleRate and loading the soundfont into it,
// once the page's download has arrived; the game goes on meanwhile.
// Module.moonlineSynthLoaded becomes 1 when the synth is ready, or 0 with
// the reason in Module.moonlineSynthError. A load overtaken by a release
// leaves nothing behind.
// clang-format off
EM_JS(void, moonline_synth_begin_load, (int sampleRate, int polyphony), {
    const load = {};
    Module['moonlineSynthLoad'] = load;
    delete Module['moonlineSynthLoaded'];
    (async () => {
        let synth = null;
        try {
            const library = Module['moonlineSynthLibrary'];
            if (!library) {
                throw new Error('the page has no synth');
            }
            await library.waitForReady();
            synth = new library.Synthesizer();
            synth.init(sampleRate, {initialGain: 0.5, polyphony: polyphony});
            const soundFont = await Module['moonlineSoundFont'];
            await synth.loadSFont(soundFont);
        } catch (error) {
            if (Module['moonlineSynthLoad'] === load) {
                Module['moonlineSynthError'] = String(error && error.message || error);
                Module['moonlineSynthLoaded'] = 0;
            }
            if (synth) {
                synth.close();
            }
            return;
        }
        if (Module['moonlineSynthLoad'] !== load) {
            synth.close();
            return;
        }
        Module['moonlineSynth'] = synth;
        Module['moonlineSynthOut'] = [new Float32Array(0), new Float32Array(0)];
        Module['moonlineSynthLoaded'] = 1;
    })();
});

// -1 while the load begun goes on, then 1 or 0 as it ended.
EM_JS(int, moonline_synth_load_state, (), {
    const state = Module['moonlineSynthLoaded'];
    return state === undefined ? -1 : state;
});

EM_JS(void, moonline_synth_release, (), {
    delete Module['moonlineSynthLoad'];
    delete Module['moonlineSynthLoaded'];
    const synth = Module['moonlineSynth'];
    delete Module['moonlineSynth'];
    if (synth) {
        synth.close();
    }
});

// Renders into the synth's own two channel buffers, then interleaves them
// into ours. The buffers grow to the largest render asked for and stay.
EM_JS(void, moonline_synth_render, (float* out, int frames), {
    let buffers = Module['moonlineSynthOut'];
    if (buffers[0].length < frames) {
        buffers = [new Float32Array(frames), new Float32Array(frames)];
        Module['moonlineSynthOut'] = buffers;
    }
    const left = buffers[0].subarray(0, frames);
    const right = buffers[1].subarray(0, frames);
    Module['moonlineSynth'].render([left, right]);
    const heap = HEAPF32;
    let at = out >> 2;
    for (let i = 0; i < frames; ++i) {
        heap[at++] = left[i];
        heap[at++] = right[i];
    }
});

EM_JS(void, moonline_synth_send, (int status, int data1, int data2), {
    const synth = Module['moonlineSynth'];
    const channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80: synth.midiNoteOff(channel, data1); break;
    case 0x90: synth.midiNoteOn(channel, data1, data2); break;
    case 0xA0: synth.midiKeyPressure(channel, data1, data2); break;
    case 0xB0: synth.midiControl(channel, data1, data2); break;
    case 0xC0: synth.midiProgramChange(channel, data1); break;
    case 0xD0: synth.midiChannelPressure(channel, data1); break;
    case 0xE0: synth.midiPitchBend(channel, data1 | (data2 << 7)); break;
    default: break;
    }
});

EM_JS(void, moonline_synth_reset, (), {
    Module['moonlineSynth'].midiSystemReset();
});
// clang-format on

}  // namespace

// The buffers are rendered on the page's own thread, between the game's
// frames, and nothing waits for a lock: 2048 frames (46 ms) ride out a busy
// moment of the page without a gap in the tune.
const int SynthBufferFrames = 2048;

void BeginLoadSynth(int sampleRate)
{
    moonline_synth_begin_load(sampleRate, SynthPolyphony);
}

bool SynthLoadEnded(bool* result)
{
    const int state = moonline_synth_load_state();
    if (state < 0) {
        return false;
    }
    if (!synthState.loaded && state == 1) {
        synthState.loaded = true;
        LogLine("soundfont %s: loaded into the page's synth",
                PageText("moonlineSoundFontName", "the soundfont").c_str());
    } else if (state == 0) {
        LogLine("soundfont: not loaded (%s); the game runs silent",
                PageText("moonlineSynthError", "unknown").c_str());
    }
    *result = synthState.loaded;
    return true;
}

void ReleaseSynth()
{
    moonline_synth_release();
    synthState.loaded = false;
}

bool SynthLoaded()
{
    return synthState.loaded;
}

bool RenderSynth(float* out, int frames)
{
    moonline_synth_render(out, frames);
    return true;
}

void SendToSynth(MidiMessage message)
{
    moonline_synth_send(message.status, message.data1, message.data2);
}

void ResetSynth()
{
    moonline_synth_reset();
}

// The page shows the sound's state itself, and the browser's own library
// prints nothing of its own.
void PrepareSoundLibrary() {}

void TellNoSound(NoSound /*kind*/, const std::string& /*why*/) {}
