// s_sound.h: the soundtrack, played once from the start of the show.
//
// Without music it is "sfx/sample.raw" (signed 8-bit mono, 11,025 a second),
// scaled by 3/4 before it is first played (at once when a device is opened,
// else when s_feed or s_sample first needs it, so a run without sound never
// scales it). With s_musicfile set it is that WAV, FLAC or Ogg
// Vorbis file, decoded to 16-bit samples at its own rate and channel count
// and played as it is. Either way the device gets whole buffers of
// SOUND_BUFFER sample frames, then silence.
//
//   s_musicfile = "song.ogg";  s_music_max_us = 30000000;   // optional
//   s_fade = {2000000, 4000000, 30000000};                  // optional
//   s_init(true);   // load, open the device paused (false: no device)
//   s_start();      // playback begins
//   s_reload(t, error);   // the file changed: the new sound, from show time t
//   s_shutdown();
//
// s_feed is the audio callback; capture calls it directly to get the very
// bytes the device would receive.
#pragma once
#include "m_mem.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int SOUND_RATE = 11025;
constexpr int SOUND_BUFFER = 1024; // sample frames a buffer

struct SoundFormat {
    int rate = SOUND_RATE;
    int channels = 1;
    int bits = 8; // 8: signed bytes (the built-in sample), 16: native-endian int16
    int frame_bytes() const { return channels * bits / 8; }
    int buffer_bytes() const { return SOUND_BUFFER * frame_bytes(); }
};

extern FileBlock *sample;  // loaded; s_sample() is it as the device gets it
extern int32_t sample_pos; // bytes
extern SoundFormat s_format;
extern std::string s_musicfile; // empty: the built-in sample
extern int32_t s_music_max_us;  // music is decoded up to this show time (and a second more)

void s_init(bool open_device);
void s_start();
void s_shutdown();
// The live window: pause or resume the device, and move the play position
// (a byte offset into the sample) in step with a seek.
void s_pause(bool paused);
void s_seek(int32_t position);
void s_feed(void *userdata, uint8_t *buffer, int len);
// Reads the soundtrack again (s_musicfile as it is now, or the built-in
// sample) and plays it in place of the old one from the buffer nearest to
// show time t; the device is opened again if the format changed. On failure
// returns false with a message naming the file, and the old sound plays on.
bool s_reload(int32_t t, std::string &error);
// The soundtrack as the device is fed it (the built-in sample scaled), or null.
const FileBlock *s_sample();
// sample_pos for playback that joins the show at show time t: the whole
// buffer nearest to t (0 before the start).
int32_t s_buffer_start(int32_t t);
// 3 * s / 4 toward zero, the scaling applied to every sample byte.
int8_t s_scale(int8_t s);

// A fade of the soundtrack: it rises from silence over the first in_us of
// the show and falls to silence over the last out_us before end_us. All zero:
// no fade, and the sound is exactly as loaded.
struct SoundFade {
    int32_t in_us = 0;
    int32_t out_us = 0;
    int32_t end_us = 0;
    bool operator==(const SoundFade &) const = default;
};
extern SoundFade s_fade; // applied whenever the soundtrack is (re)loaded

// The gain of sample frame i (show time i / rate), in 1/65536: with
//   n_in = floor(in_us x rate / 10^6), n_out and e likewise of out_us and end_us,
//   g_in  = i < n_in ? floor(65536 x i / n_in) : 65536
//   g_out = n_out == 0 ? 65536 : i >= e ? 0 : e - i < n_out ? floor(65536 x (e - i) / n_out) :
//   65536 gain  = floor(g_in x g_out / 65536)
// and every sample s of the frame (each channel) becomes s x gain / 65536,
// rounded toward zero: integers only, the same on every build.
int32_t s_fade_gain(const SoundFade &fade, int64_t i, int rate);
// Applies the fade to a soundtrack as the device gets it (after the built-in
// sample's scaling): 8-bit signed or 16-bit samples, frames from show time 0.
void s_apply_fade(const SoundFade &fade, const SoundFormat &format, uint8_t *data, size_t bytes);

// Music the device can play: 1 or 2 channels, 8,000 to 192,000 frames a second.
constexpr int MUSIC_MIN_RATE = 8000;
constexpr int MUSIC_MAX_RATE = 192000;
// Decoded music may take at most this much memory (16-bit samples): 256 MB,
// 23 minutes of 48,000 Hz stereo. Only what the show plays is decoded.
constexpr int64_t MUSIC_MAX_BYTES = 256ll << 20;
// Decodes a music file up to max_us (all of it for -1) into 16-bit samples,
// growing the buffer as it decodes (a header's length is not trusted);
// false with a message naming the file on any problem, or when the sound
// decoded passes MUSIC_MAX_BYTES.
bool s_load_music(const std::string &path, int32_t max_us, std::vector<int16_t> &out,
                  SoundFormat &format, std::string &error);
