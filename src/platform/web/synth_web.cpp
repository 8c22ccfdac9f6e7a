// The synth in the browser: FluidSynth built for the web (js-synthesizer),
// which the page loads beside the game with its soundfont from the page's
// own folder. The calls go through small JavaScript functions; the page
// hands over the synth library, the soundfont's bytes and its name as
// Module.moonlineSynthLibrary, Module.moonlineSoundFont (a promise) and
// Module.moonlineSoundFontName.
#include "sdl_audio/synth.h"

#include <emscripten.h>

#include "web/browser.h"
#include "log.h"

namespace {

bool loaded = false;

// Makes a synth at sampleRate and loads the soundfont into it, waiting for
// the page's downloads to finish: 1, or 0 with the reason in
// Module.moonlineSynthError.
// clang-format off
EM_ASYNC_JS(int, moonline_synth_load, (int sampleRate, int polyphony), {
    try {
        const library = Module['moonlineSynthLibrary'];
        if (!library) {
            throw new Error('the page has no synth');
        }
        await library.waitForReady();
        const synth = new library.Synthesizer();
        synth.init(sampleRate, {initialGain: 0.5, polyphony: polyphony});
        const soundFont = await Module['moonlineSoundFont'];
        await synth.loadSFont(soundFont);
        Module['moonlineSynth'] = synth;
        Module['moonlineSynthOut'] = [new Float32Array(0), new Float32Array(0)];
        return 1;
    } catch (error) {
        Module['moonlineSynthError'] = String(error && error.message || error);
        return 0;
    }
});

EM_JS(void, moonline_synth_release, (), {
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

bool LoadSynth(int sampleRate)
{
    if (moonline_synth_load(sampleRate, SynthPolyphony) == 0) {
        LogLine("soundfont: not loaded (%s); the game runs silent",
                PageText("moonlineSynthError", "unknown").c_str());
        return false;
    }
    loaded = true;
    LogLine("soundfont %s: loaded into the page's synth",
            PageText("moonlineSoundFontName", "the soundfont").c_str());
    return true;
}

void ReleaseSynth()
{
    if (loaded) {
        moonline_synth_release();
        loaded = false;
    }
}

bool SynthLoaded()
{
    return loaded;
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
