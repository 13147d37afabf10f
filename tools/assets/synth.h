// synth.h: the soundtrack's instruments: oscillator voices with envelopes and
// filters, synthesised drums, and the echo and reverb they are sent through.
//
//   Mix m(186.0);                         // seconds
//   synth_note(m, INST_LEAD, {45.0, 0.25, 76, 0.8f});   // time, length, MIDI pitch, velocity
//   synth_drum(m, DRUM_KICK, 45.0, 1.0f);
//   std::vector<float> out = synth_master(m);           // mono, MUSIC_RATE a second
#pragma once
#include <vector>

struct Mix {
    int rate;
    std::vector<float> dry, echo, verb; // the three buses
    explicit Mix(double seconds);
};

enum Instrument {
    INST_PAD,   // detuned saws, slow swell, soft filter
    INST_BASS,  // round square-saw bass
    INST_ACID,  // resonant filter-swept saw; `param` 0..1 opens the filter
    INST_LEAD,  // pulse lead with vibrato
    INST_PLUCK, // short filtered saw for arpeggios
    INST_BELL,  // two-operator FM bell
    INST_BEEP,  // pure sine blip (the countdown)
    INST_SUB,   // sine sub bass
};

struct Note {
    double t;    // start, seconds
    double len;  // held length, seconds (release comes after)
    float pitch; // MIDI note number
    float vel;   // 0..1
};

enum Drum { DRUM_KICK, DRUM_SNARE, DRUM_HAT, DRUM_OPENHAT, DRUM_CLAP, DRUM_CRASH, DRUM_TOM };

void synth_note(Mix &m, Instrument inst, const Note &n, float param = 0.5f);
// `pitch` tunes toms (MIDI note); the others ignore it.
void synth_drum(Mix &m, Drum d, double t, float vel, float pitch = 45);
// Filtered noise sweeping up from t0 to t1, cut off at t1.
void synth_riser(Mix &m, double t0, double t1, float vel);
// Sums the buses through their effects, limits softly and scales so the peak is `peak`.
std::vector<float> synth_master(Mix &m, float peak);
