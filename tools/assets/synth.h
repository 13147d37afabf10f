// synth.h: the soundtrack's instruments: oscillator voices with envelopes and
// filters, synthesised drums, and the echo and reverb they are sent through.
//
//   Mix m(45.0, 80.0);                    // the part of the piece from 45 s to 80 s
//   synth_note(m, INST_LEAD, {45.0, 0.25, 76, 0.8f});   // time, length, MIDI pitch, velocity
//   synth_drum(m, DRUM_KICK, 45.0, 1.0f);
//   Mix whole(0.0, MUSIC_SECONDS, MUSIC_RATE);
//   mix_add(whole, synth_downsample(m));                 // parts sum at the output rate
//   std::vector<float> out = synth_master(whole);        // mono, MUSIC_RATE a second
//
// Voices are synthesised at SYNTH_RATE, twice the output rate, so that the
// overtones of saws, FM bells and distortion above the output's band fold back
// only beyond the low-pass that brings them down to the output rate.
#pragma once
#include <cstddef>
#include <vector>

constexpr int SYNTH_RATE = 22050;

// A stretch of the piece on three buses (dry, into the echo, into the reverb).
// Sounds before its start or after its end are dropped.
struct Mix {
    int rate;
    size_t first; // index in the whole piece, at `rate`, of the buses' first sample
    std::vector<float> dry, echo, verb;
    Mix(double from = 0, double to = 0, int rate = SYNTH_RATE);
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
// Halves the rate of a mix at SYNTH_RATE through a low-pass that keeps the output
// band up to about 4.5 kHz and removes what would fold back from above it.
Mix synth_downsample(const Mix &m);
// Adds `part` into `whole` (same rate) where they overlap.
void mix_add(Mix &whole, const Mix &part);
// Sums the buses of a whole-piece mix through the echo and the reverb and
// removes any offset; the result is at the mix's rate, unscaled.
std::vector<float> synth_master(const Mix &m);
