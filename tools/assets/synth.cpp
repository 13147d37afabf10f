// synth.cpp: oscillators, envelopes, filters, drums, echo and reverb.
#include "synth.h"

#include "music.h"
#include "noise.h"

#include <algorithm>
#include <cmath>

namespace {

const double TAU = 6.283185307179586;

// Sine of a phase in turns, from a table (plenty for 8-bit output).
struct SineTable {
    static const int N = 4096;
    float v[N + 1];
    SineTable() {
        // The table has N + 1 entries so interpolating from index N - 1 can read v[N], which is
        // sin of one full turn.
        for (int i = 0; i <= N; i++) v[i] = (float)std::sin(TAU * i / N);
    }
};
const SineTable sine_table;
double fsin(double turns) {
    // Subtracting floor wraps any phase, negative or large, into [0, 1). The result is then
    // interpolated linearly between neighbouring entries.
    double p = (turns - std::floor(turns)) * SineTable::N;
    int i = (int)p;
    double f = p - i;
    return sine_table.v[i] + (sine_table.v[i + 1] - sine_table.v[i]) * f;
}

double midi_hz(double m) {
    // MIDI note 69 is 440 Hz and each semitone multiplies by 2^(1/12), so note 81 gives 880 Hz.
    return 440.0 * std::pow(2.0, (m - 69.0) / 12.0);
}

// Band-limiting correction for the jumps of saw and pulse waves.
double blep(double t, double dt) {
    // Within one phase step after the wrap the correction runs from -1 up to 0; within one step
    // before the wrap it runs from 0 up to +1; elsewhere it is zero.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double saw(double ph, double dt) {
    // At ph = 0 the raw value -1 minus the correction -1 gives 0, halfway across the jump from +1
    // to -1. The edge is spread over two samples instead of one.
    return 2.0 * ph - 1.0 - blep(ph, dt);
}
double pulse(double ph, double dt, double width) {
    // p2 reaches 0 exactly where ph crosses width, so blep(p2) smooths the falling edge the way
    // blep(ph) smooths the rising one at the wrap.
    double p2 = ph + (1.0 - width);
    if (p2 >= 1.0) p2 -= 1.0;
    // centred on zero whatever the width
    return (ph < width ? 1.0 : -1.0) + blep(ph, dt) - blep(p2, dt) - (2.0 * width - 1.0);
}

// State-variable filter in the topology-preserving form, stable at any cutoff.
// Coefficients are recomputed every 8th sample only: cutoffs move slowly.
struct Svf {
    double ic1 = 0, ic2 = 0;
    double lp = 0, bp = 0, hp = 0;
    double k = 1, a1 = 0, a2 = 0, a3 = 0;
    int tick = 0;
    void run(double x, double hz, double q, int rate) {
        // tick starts at 0, so the coefficients are set on the first call before any use. Between
        // updates a changed hz or q has no effect.
        if ((tick++ & 7) == 0) {
            // The clamp keeps the tan argument below π/2, so g stays finite. At 22050 Hz the cap
            // is 9922.5 Hz.
            hz = std::clamp(hz, 10.0, rate * 0.45);
            double g = std::tan(M_PI * hz / rate);
            k = 1.0 / q;
            a1 = 1.0 / (1.0 + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }
        // ic1 and ic2 are the two integrator states. v1 is the band-pass output and v2 the
        // low-pass, each solved for the current sample without a one-sample delay.
        double v3 = x - ic2, v1 = a1 * ic1 + a2 * v3, v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        lp = v2;
        bp = v1;
        // The high-pass is whatever remains of the input after the scaled band-pass and the
        // low-pass are taken out.
        hp = x - k * v1 - v2;
    }
};

// Attack-decay-sustain-release envelope, stepped one sample at a time.
struct Adsr {
    double a, s, level = 0, decay = 1, kd, kr;
    size_t n = 0, attack_n, held_n;
    Adsr(double a_, double d, double s_, double r, double len, int rate)
        : a(a_), s(s_), kd(std::exp(-1.0 / (d * rate))), kr(std::exp(-1.0 / (r * rate))),
          attack_n((size_t)(a_ * rate) + 1), held_n((size_t)(len * rate)) {}
    double next() {
        // Release starts from whatever level was reached. A note shorter than its attack therefore
        // releases from a partial level.
        if (n < held_n) {
            if (n < attack_n)
                level = (double)n / (double)attack_n;
            else {
                // decay starts at 1, so the first sample after the attack is at full level and
                // then falls exponentially toward s.
                level = s + (1.0 - s) * decay;
                decay *= kd;
            }
        } else {
            level *= kr;
        }
        n++;
        return level;
    }
};

// exp(-t / tau) at t = 0, 1, 2, ... samples, by one multiplication a sample.
struct Decay {
    double v = 1, k;
    // k is the factor for one sample, so after tau × rate samples the value is 1/e.
    Decay(double tau, int rate) : k(std::exp(-1.0 / (tau * rate))) {}
    double step() {
        // The value is returned before it is multiplied, so the first step gives exactly 1.
        double r = v;
        v *= k;
        return r;
    }
};

size_t at(const Mix &m, double t) {
    // Negative times clamp to sample 0. floor assigns a time between two samples to the earlier
    // one.
    return (size_t)std::max(0.0, std::floor(t * m.rate));
}

uint32_t event_seed(double t, int kind) {
    // The seed comes from the time in whole milliseconds and the kind. An event gets the same
    // noise in every Mix that renders it, while events of one kind less than 1 ms apart share a
    // seed.
    return hash3((int)(t * 1000.0), kind, 0x5EEDu);
}

// One past the last sample index the mix holds.
size_t end(const Mix &m) {
    return m.first + m.dry.size();
}

void put(Mix &m, size_t i, double v, double echo, double verb) {
    // i is an index in the whole piece. Samples outside this mix's stretch are dropped.
    if (i < m.first || i >= end(m)) return;
    i -= m.first;
    m.dry[i] += (float)v;
    m.echo[i] += (float)(v * echo);
    m.verb[i] += (float)(v * verb);
}

} // namespace

Mix::Mix(double from, double to, int rate_) : rate(rate_) {
    first = at(*this, from);
    // Both ends are rounded with at(), so a part ending at t and the next part starting at t meet
    // with no gap and no overlap.
    size_t n = at(*this, to) - first;
    dry.assign(n, 0);
    echo.assign(n, 0);
    verb.assign(n, 0);
}

void synth_note(Mix &m, Instrument inst, const Note &n, float param) {
    // dt is the phase step in turns per sample.
    const double hz = midi_hz(n.pitch), rate = m.rate, dt = hz / rate;
    double rel = 0.05, a = 0.005, d = 0.2, s = 0.6, echo = 0, verb = 0.1;
    switch (inst) {
    case INST_PAD:
        a = 0.6, d = 1.0, s = 0.8, rel = 1.2, verb = 0.45;
        break;
    case INST_BASS:
        a = 0.004, d = 0.25, s = 0.6, rel = 0.04, verb = 0.02;
        break;
    case INST_ACID:
        a = 0.003, d = 0.12, s = 0.5, rel = 0.03, echo = 0.12, verb = 0.02;
        break;
    case INST_LEAD:
        a = 0.01, d = 0.3, s = 0.7, rel = 0.12, echo = 0.35, verb = 0.2;
        break;
    case INST_PLUCK:
        a = 0.002, d = 0.12, s = 0.0, rel = 0.08, echo = 0.3, verb = 0.15;
        break;
    case INST_BELL:
        a = 0.002, d = 0.7, s = 0.0, rel = 0.6, echo = 0.45, verb = 0.35;
        break;
    case INST_BEEP:
        a = 0.003, d = 0.25, s = 0.3, rel = 0.15, echo = 0.4, verb = 0.3;
        break;
    case INST_SUB:
        a = 0.02, d = 0.5, s = 0.8, rel = 0.3, verb = 0;
        break;
    }
    double total = n.len + rel * 5; // the release has fallen by 43 dB
    // The loop starts at i0 even when that lies before m.first. Envelope, filter and phases
    // therefore evolve exactly as in a whole render while put drops the samples outside, which
    // lets parts be rendered apart and summed.
    size_t i0 = at(m, n.t), i1 = at(m, n.t + total);
    Svf f;
    Adsr env_gen(a, d, s, rel, n.len, m.rate);
    // The three phases are staggered so the pad's detuned saws do not start aligned. The lead uses
    // ph[0] and ph[1]; the other voices use only ph[0].
    double ph[3] = {0, 0.33, 0.66}, mod = 0;
    // The filter sweep of the bass, acid and pluck, the brightness of the bell.
    Decay sweep(inst == INST_BASS    ? 0.08
                : inst == INST_ACID  ? 0.09
                : inst == INST_PLUCK ? 0.05
                                     : 0.4,
                m.rate);
    for (size_t i = i0; i < i1 && i < end(m); i++) {
        double t = (double)(i - i0) / rate;
        // The envelope and the sweep advance every sample for every instrument, even those that
        // ignore fall.
        double env = env_gen.next(), fall = sweep.step();
        double v = 0;
        switch (inst) {
        case INST_PAD: {
            const double det[3] = {0.996, 1.0, 1.0045};
            for (int k = 0; k < 3; k++) {
                double dk = dt * det[k];
                v += saw(ph[k], dk);
                ph[k] += dk;
                if (ph[k] >= 1) ph[k] -= 1;
            }
            // With param 0.5 the cutoff sways between 650 and 1250 Hz at 0.15 Hz.
            double cut = 500 + 900 * param + 300 * fsin(0.15 * t);
            // The sum of three saws is divided by 3 to keep it near unit range.
            f.run(v / 3, cut, 0.8, m.rate);
            v = f.lp;
            break;
        }
        case INST_BASS: {
            v = 0.6 * saw(ph[0], dt) + 0.5 * pulse(ph[0], dt, 0.5);
            ph[0] += dt;
            if (ph[0] >= 1) ph[0] -= 1;
            // The cutoff falls from 1080 Hz toward 180 Hz with an 80 ms time constant.
            f.run(v, 180 + 900 * fall, 0.9, m.rate);
            v = f.lp * 1.2;
            break;
        }
        case INST_ACID: {
            v = saw(ph[0], dt);
            ph[0] += dt;
            if (ph[0] >= 1) ph[0] -= 1;
            // With q = 5 and param 0.5 the cutoff starts at 1650 Hz and falls toward 150 Hz. tanh
            // then soft-clips the resonant peak.
            f.run(v, 150 + (400 + 2200 * param) * fall, 5.0, m.rate);
            v = std::tanh(f.lp * 1.5) * 0.8;
            break;
        }
        case INST_LEAD: {
            // A 0.6% vibrato at 5.5 Hz fades in linearly over the first 0.3 s.
            double vib = 1.0 + 0.006 * fsin(5.5 * t) * std::min(1.0, t / 0.3);
            double dk = dt * vib;
            v = 0.7 * pulse(ph[0], dk, 0.35) + 0.4 * saw(ph[1], dk * 1.003);
            ph[0] += dk;
            ph[1] += dk * 1.003;
            for (double &p : ph)
                if (p >= 1) p -= 1;
            f.run(v, 1400 + 1400 * param, 1.0, m.rate);
            v = f.lp * 0.8;
            break;
        }
        case INST_PLUCK: {
            v = saw(ph[0], dt);
            ph[0] += dt;
            if (ph[0] >= 1) ph[0] -= 1;
            // With param 0.5 the cutoff starts at 3000 Hz and falls toward 300 Hz with a 50 ms
            // time constant.
            f.run(v, 300 + 3000 * fall * (0.4 + param), 1.4, m.rate);
            v = f.lp;
            break;
        }
        case INST_BELL: {
            // brightness falls for high notes so the sidebands stay below half the rate
            double idx = 2.2 * fall * std::min(1.0, 600.0 / hz);
            // The modulator runs at 3.5 times the carrier. Both phases are computed from t
            // directly, without an accumulator.
            mod = fsin(hz * 3.5 * t);
            // idx is in radians, so it is divided by TAU because fsin takes turns. For a 1200 Hz
            // note, idx is scaled by 0.5.
            v = fsin(hz * t + idx * mod / TAU) * 0.9;
            break;
        }
        case INST_BEEP:
            // A second harmonic is added at 15% of the fundamental.
            v = fsin(hz * t) + 0.15 * fsin(hz * 2 * t);
            break;
        case INST_SUB:
            v = fsin(hz * t);
            break;
        }
        // The sample is scaled by the envelope and the velocity, then sent to the buses with the
        // instrument's echo and reverb sends.
        put(m, i, v * env * n.vel, echo, verb);
    }
}

void synth_drum(Mix &m, Drum d, double t0, float vel, float pitch) {
    Rng r(event_seed(t0, (int)d + 1));
    // echo stays 0 for every drum, so drums reach the echo bus with nothing.
    double len = 0.3, echo = 0, verb = 0.05;
    switch (d) {
    case DRUM_KICK:
        len = 0.45;
        break;
    case DRUM_SNARE:
        len = 0.3, verb = 0.25;
        break;
    case DRUM_HAT:
        len = 0.06;
        break;
    case DRUM_OPENHAT:
        len = 0.35, verb = 0.1;
        break;
    case DRUM_CLAP:
        len = 0.3, verb = 0.3;
        break;
    case DRUM_CRASH:
        len = 2.5, verb = 0.3;
        break;
    case DRUM_TOM:
        len = 0.4, verb = 0.2;
        break;
    }
    size_t i0 = at(m, t0), i1 = at(m, t0 + len);
    Svf f, g;
    double ph = 0;
    // Up to three decays a drum: pitch, body and click or noise.
    double tau[3] = {1, 1, 1};
    switch (d) {
    case DRUM_KICK:
        tau[0] = 0.035, tau[1] = 0.18, tau[2] = 0.003;
        break;
    case DRUM_SNARE:
        tau[0] = 0.05, tau[1] = 0.09;
        break;
    case DRUM_HAT:
        tau[0] = 0.015;
        break;
    case DRUM_OPENHAT:
        tau[0] = 0.1;
        break;
    case DRUM_CRASH:
        tau[0] = 0.7;
        break;
    case DRUM_TOM:
        tau[0] = 0.04, tau[1] = 0.15;
        break;
    default:
        break;
    }
    Decay e0(tau[0], m.rate), e1(tau[1], m.rate), e2(tau[2], m.rate);
    // As in synth_note, the loop starts at i0 even before m.first, so the noise and filters run
    // the same in every part.
    for (size_t i = i0; i < i1 && i < end(m); i++) {
        double t = (double)(i - i0) / m.rate;
        double noise = r.unit() * 2.0 - 1.0, v = 0;
        double d0 = e0.step(), d1 = e1.step(), d2 = e2.step();
        switch (d) {
        case DRUM_KICK: {
            // The pitch falls from 155 Hz toward 45 Hz with a 35 ms time constant. A 3 ms noise
            // click is added, then tanh saturates the sum.
            double hz = 45 + 110 * d0;
            ph += hz / m.rate;
            v = fsin(ph) * d1 * 1.3;
            v += noise * d2 * 0.4;
            v = std::tanh(v * 1.4);
            break;
        }
        case DRUM_SNARE: {
            ph += 190.0 / m.rate;
            f.run(noise, 2600, 0.7, m.rate);
            // A 190 Hz tone is mixed with noise band-passed at 2.6 kHz, each with its own decay.
            v = 0.5 * fsin(ph) * d0 + 0.9 * f.bp * d1;
            break;
        }
        case DRUM_HAT:
        case DRUM_OPENHAT:
            // Closed and open hats share one sound and differ only in length and decay.
            f.run(noise, 3000, 0.9, m.rate);
            v = f.hp * d0 * 0.6;
            break;
        case DRUM_CLAP: {
            double e = 0;
            for (int k = 0; k < 3; k++)
                if (t >= k * 0.011) e = std::max(e, std::exp(-(t - k * 0.011) / 0.006));
            // Multiplying by (t > 0.022) mutes the tail before 22 ms, where its exponent would
            // exceed 1.
            e = std::max(e, 0.5 * std::exp(-(t - 0.022) / 0.08) * (t > 0.022));
            f.run(noise, 1500, 1.5, m.rate);
            v = f.bp * e * 1.6;
            break;
        }
        case DRUM_CRASH:
            f.run(noise, 3500, 0.7, m.rate);
            // A high-pass at 3.5 kHz followed by a low-pass at 5 kHz leaves a band of noise.
            g.run(f.hp, 5000, 0.7, m.rate);
            v = g.lp * d0 * 0.6;
            break;
        case DRUM_TOM: {
            // The pitch starts at 1.6 times the note and falls to it with a 40 ms time constant.
            double hz = midi_hz(pitch) * (1.0 + 0.6 * d0);
            ph += hz / m.rate;
            v = fsin(ph) * d1;
            break;
        }
        }
        put(m, i, v * vel, echo, verb);
    }
}

void synth_riser(Mix &m, double t0, double t1, float vel) {
    Rng r(event_seed(t0, 99));
    Svf f;
    size_t i0 = at(m, t0), i1 = at(m, t1);
    for (size_t i = i0; i < i1 && i < end(m); i++) {
        // If i1 equals i0 the loop never runs, so this division never sees zero.
        double p = (double)(i - i0) / (double)(i1 - i0);
        // The band climbs to 1.8 kHz, not higher: at the output's 11 kHz a
        // louder band near 3 kHz jumps most of the range from one sample to
        // the next. The last 6% fades out, so the riser ends on no click.
        f.run(r.unit() * 2.0 - 1.0, 200 + 1600 * p * p, 3.0, m.rate);
        // p = 0.97, for example, gives a tail gain of 0.5.
        double tail = std::min(1.0, (1.0 - p) / 0.06);
        put(m, i, f.bp * vel * p * 1.5 * tail, 0.2, 0.3);
    }
}

namespace {

// Low-pass taps for halving SYNTH_RATE: a windowed sinc with its cutoff at
// 4.95 kHz and a Blackman window over 95 taps, so the band up to about
// 4.4 kHz passes within a fraction of a decibel and everything from the new
// rate's half (5.5 kHz) up is down by more than 60 dB.
struct HalfbandTaps {
    static const int N = 95;
    double h[N];
    HalfbandTaps() {
        // fc is in cycles per sample at SYNTH_RATE: 4950 / 22050 ≈ 0.2245.
        const double fc = 4950.0 / SYNTH_RATE, mid = (N - 1) / 2.0;
        double sum = 0;
        for (int k = 0; k < N; k++) {
            double x = k - mid;
            // At x = 0, the limit of sin(2π fc x) / (π x) is 2 fc.
            double sinc = x == 0 ? 2 * fc : std::sin(TAU * fc * x) / (M_PI * x);
            double w =
                0.42 - 0.5 * std::cos(TAU * k / (N - 1)) + 0.08 * std::cos(2 * TAU * k / (N - 1));
            h[k] = sinc * w;
            sum += h[k];
        }
        // The taps are scaled to sum to 1, so constant signals keep their level.
        for (double &v : h) v /= sum;
    }
};
const HalfbandTaps halfband;

void downsample_bus(const std::vector<float> &in, size_t first, std::vector<float> &out) {
    const int mid = (HalfbandTaps::N - 1) / 2;
    // Output sample j lies at input index 2 (first / 2 + j) in the whole piece;
    // the input is padded with silence on both sides.
    size_t start = first / 2, stop = (first + in.size() + 1) / 2;
    // When first is odd, output 0 falls one input sample before the part, at the even index first
    // - 1. For example, first = 7 and 10 samples give start 3, stop 9 and six outputs.
    long long shift = (long long)(2 * start) - (long long)first; // 0 or -1
    // mid + 2 zeros go before the input and enough after it, so every tap reads inside the buffer.
    std::vector<float> pad(in.size() + 2 * mid + 4, 0.0f);
    std::copy(in.begin(), in.end(), pad.begin() + mid + 2);
    float h[mid + 1];
    for (int k = 0; k <= mid; k++) h[k] = (float)halfband.h[k];
    out.assign(stop - start, 0.0f);
    for (size_t j = 0; j < out.size(); j++) {
        const float *c = &pad[(size_t)((long long)(2 * j) + shift + mid + 2)];
        float acc = h[mid] * c[0];
        // The taps are symmetric (h[k] equals h[N - 1 - k]), so each pair of samples shares one
        // multiply with the centre tap apart.
        for (int k = 0; k < mid; k++) acc += h[k] * (c[k - mid] + c[mid - k]);
        out[j] = acc;
    }
}

} // namespace

Mix synth_downsample(const Mix &m) {
    Mix out(0.0, 0.0, m.rate / 2);
    // m.first / 2 matches the start that downsample_bus uses, so the buses line up with out.first.
    out.first = m.first / 2;
    downsample_bus(m.dry, m.first, out.dry);
    downsample_bus(m.echo, m.first, out.echo);
    downsample_bus(m.verb, m.first, out.verb);
    return out;
}

void mix_add(Mix &whole, const Mix &part) {
    for (size_t j = 0; j < part.dry.size(); j++) {
        // Indices are compared in whole-piece samples. Both mixes must be at the same rate.
        size_t i = part.first + j;
        if (i < whole.first || i >= end(whole)) continue;
        i -= whole.first;
        whole.dry[i] += part.dry[j];
        whole.echo[i] += part.echo[j];
        whole.verb[i] += part.verb[j];
    }
}

std::vector<float> synth_master(const Mix &m) {
    size_t n = m.dry.size();
    std::vector<double> out(n);
    // Echo: three-sixteenths at 120 beats a minute, fed back, slightly darkened.
    size_t ed = (size_t)(0.375 * m.rate);
    std::vector<double> eline(n, 0.0);
    double lp = 0;
    for (size_t i = 0; i < n; i++) {
        double back = i >= ed ? eline[i - ed] : 0.0;
        // A one-pole low-pass on the returning signal darkens each repeat.
        lp += 0.5 * (back - lp);
        // Only the echo bus feeds the line. Each repeat comes back at 0.4 of the last.
        eline[i] = m.echo[i] + 0.4 * lp;
        out[i] = m.dry[i] + 0.6 * lp;
    }
    // Reverb: four parallel combs into two allpasses.
    const size_t comb_len[4] = {347, 419, 463, 521}, ap_len[2] = {113, 37};
    std::vector<double> wet(n, 0.0);
    for (size_t c = 0; c < 4; c++) {
        std::vector<double> buf(comb_len[c], 0.0);
        double damp = 0;
        size_t p = 0;
        for (size_t i = 0; i < n; i++) {
            // The buffer is read before it is written, so each comb delays by its full length; 347
            // samples at 11025 Hz is about 31.5 ms.
            double y = buf[p];
            damp += 0.35 * (y - damp);
            // Feedback of 0.82 passes through the damping low-pass, so high frequencies die away
            // faster.
            buf[p] = m.verb[i] + 0.82 * damp;
            wet[i] += y * 0.25;
            p = (p + 1) % comb_len[c];
        }
    }
    for (size_t c = 0; c < 2; c++) {
        std::vector<double> buf(ap_len[c], 0.0);
        size_t p = 0;
        for (size_t i = 0; i < n; i++) {
            // Two allpasses with gain 0.5 run in series on wet, in place, and diffuse the comb
            // echoes.
            double b = buf[p], x = wet[i];
            buf[p] = x + 0.5 * b;
            wet[i] = b - 0.5 * x;
            p = (p + 1) % ap_len[c];
        }
    }
    // Remove any offset: a one-pole high-pass at about 15 Hz.
    double prev_in = 0, prev_out = 0;
    // At 11025 Hz, hp is about 0.99145.
    const double hp = 1.0 - TAU * 15.0 / m.rate;
    std::vector<float> res(n);
    for (size_t i = 0; i < n; i++) {
        // The reverb is added at 0.7 before the offset is removed.
        double x = out[i] + 0.7 * wet[i];
        prev_out = x - prev_in + hp * prev_out;
        prev_in = x;
        res[i] = (float)prev_out;
    }
    return res;
}
