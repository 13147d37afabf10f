// s_sound.cpp: the soundtrack's loading and the SDL audio callback.
#include "s_sound.h"

#include <algorithm>

#include "px_kernels.h"

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sndfile.h>
#include <sys/stat.h>

// The block s_feed plays, null before s_init and after s_shutdown; s_reload swaps it under the
// audio lock.
FileBlock *sample = nullptr;
// The callback reads and advances this on the audio thread, so other threads change it under
// SDL_LockAudio while a device is open.
int32_t sample_pos = 0;
SoundFormat s_format;
std::string s_musicfile;
int32_t s_music_max_us = -1;
SoundFade s_fade;
// Set only when SDL_OpenAudio succeeds; every device call below checks it, so a failed open leaves
// a show that runs silent.
static bool audio_open = false;
static bool audio_playing = false;   // started and not paused
static bool sample_unscaled = false; // the built-in sample, loaded but not yet scaled

// Example: at 11025 frames a second with in_us 2000000, n_in is 22050, so frame 11025 gets g_in
// 32768 and, with no fade out, a gain of 32768. Each division runs only where its divisor is
// non-zero.
int32_t s_fade_gain(const SoundFade &fade, int64_t i, int rate) {
    const int64_t n_in = (int64_t)fade.in_us * rate / 1000000;
    const int64_t n_out = (int64_t)fade.out_us * rate / 1000000;
    const int64_t e = (int64_t)fade.end_us * rate / 1000000;
    const int64_t g_in = i < n_in ? 65536 * i / n_in : 65536;
    const int64_t g_out = n_out == 0      ? 65536
                          : i >= e        ? 0
                          : e - i < n_out ? 65536 * (e - i) / n_out
                                          : 65536;
    // Both factors are at most 65536, so the product fits int64 and the result fits int32.
    return (int32_t)(g_in * g_out / 65536);
}

void s_apply_fade(const SoundFade &fade, const SoundFormat &format, uint8_t *data, size_t bytes) {
    if (fade == SoundFade{}) return;
    // Frames count from show time 0; bytes past the last whole frame are left as they are.
    const size_t frame = (size_t)format.frame_bytes(), frames = bytes / frame;
    for (size_t i = 0; i < frames; i++) {
        const int64_t g = s_fade_gain(fade, (int64_t)i, format.rate);
        if (g == 65536) continue;
        uint8_t *f = data + i * frame;
        // Each product is int64 and the division truncates, so -3 at gain 32768 becomes -1.
        if (format.bits == 8) {
            for (int c = 0; c < format.channels; c++)
                f[c] = (uint8_t)(int8_t)((int8_t)f[c] * g / 65536);
        } else {
            for (int c = 0; c < format.channels; c++) {
                int16_t s;
                memcpy(&s, f + 2 * c, 2);
                s = (int16_t)(s * g / 65536);
                memcpy(f + 2 * c, &s, 2);
            }
        }
    }
}

// The flag is cleared afterwards, so each loaded sample is scaled once, then faded, in the order
// s_apply_fade expects.
static void scale_sample() {
    if (!sample_unscaled) return;
    px_three_quarters((int8_t *)sample->data, (size_t)sample->size);
    s_apply_fade(s_fade, s_format, sample->data, (size_t)sample->size);
    sample_unscaled = false;
}

const FileBlock *s_sample() {
    scale_sample();
    return sample;
}

int8_t s_scale(int8_t s) {
    px_three_quarters_scalar(&s, 1);
    return s;
}

int32_t s_buffer_start(int32_t t) {
    if (t <= 0) return 0;
    // Rounds to the nearest whole buffer in int64, since t times rate can pass int32. Example: t =
    // 1000000 at 11025 with 1024-frame buffers gives 11537000000 / 1024000000 = 11 buffers, 11264
    // bytes of 1-byte frames.
    int64_t buffers =
        ((int64_t)t * s_format.rate + SOUND_BUFFER * 500000LL) / (SOUND_BUFFER * 1000000LL);
    return (int32_t)(buffers * s_format.buffer_bytes());
}

// len is in bytes. A whole buffer is copied while the sample holds one; 16-bit music pads its last
// part with silence; no sample or a position at or past the end gets silence.
void s_feed(void *, uint8_t *buffer, int len) {
    if (len <= 0) return;
    scale_sample(); // a device scaled it before it started; a render scales it here
    if (sample && sample_pos + len <= sample->size) {
        memcpy(buffer, sample->data + sample_pos, (size_t)len);
        sample_pos += len;
    } else if (sample && s_format.bits == 16 && sample_pos < sample->size) {
        // Music ends in a part buffer; the built-in sample drops its last part.
        size_t n = (size_t)(sample->size - sample_pos);
        memcpy(buffer, sample->data + sample_pos, n);
        memset(buffer + n, 0, (size_t)len - n);
        sample_pos = sample->size;
    } else {
        memset(buffer, 0, (size_t)len);
    }
}

bool s_load_music(const std::string &path, int32_t max_us, std::vector<int16_t> &out,
                  SoundFormat &format, std::string &error) {
    uint64_t size;
    std::string why;
    bool missing;
    int fd = m_openinput(path, size, why, missing);
    if (fd < 0) {
        error = path + ": " + why;
        return false;
    }
    SF_INFO info;
    memset(&info, 0, sizeof info);
    // SF_TRUE hands the descriptor to libsndfile, which closes it in sf_close.
    SNDFILE *f = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!f) {
        error = path + ": not a sound file that can be read (WAV, FLAC or Ogg Vorbis): " +
                sf_strerror(nullptr);
        return false;
    }
    auto fail = [&](const std::string &what) {
        sf_close(f);
        error = path + ": " + what;
        return false;
    };
    if (info.channels < 1 || info.channels > 2)
        return fail(std::to_string(info.channels) + " channels; music must be mono or stereo");
    if (info.samplerate < MUSIC_MIN_RATE || info.samplerate > MUSIC_MAX_RATE)
        return fail(std::to_string(info.samplerate) + " samples a second; music must have " +
                    std::to_string(MUSIC_MIN_RATE) + " to " + std::to_string(MUSIC_MAX_RATE));
    if (info.frames <= 0) return fail("holds no sound");
    int64_t frames = info.frames;
    if (max_us >= 0) {
        // What the show can play, and a second more for the last buffer.
        int64_t need = ((int64_t)max_us + 1000000) * info.samplerate / 1000000;
        if (frames > need) frames = need;
    }
    // format is written before decoding, so a failed load can leave it changed; s_reload passes a
    // local one.
    format.rate = info.samplerate;
    format.channels = info.channels;
    format.bits = 16;
    // The header's length may be a lie: the buffer grows with what decodes.
    out.clear();
    std::vector<int16_t> piece((size_t)(65536 * info.channels));
    int64_t got = 0;
    while (got < frames) {
        sf_count_t n = sf_readf_short(f, piece.data(), std::min<int64_t>(65536, frames - got));
        // Checked after each read, so a file damaged partway fails instead of playing cut short.
        if (sf_error(f) != SF_ERR_NO_ERROR) return fail(std::string("damaged: ") + sf_strerror(f));
        // A file shorter than its header says ends here, keeping what decoded.
        if (n <= 0) break;
        // Checked before appending, so out never holds more than MUSIC_MAX_BYTES.
        if ((got + n) * info.channels * 2 > MUSIC_MAX_BYTES)
            return fail("decodes to more than the " + std::to_string(MUSIC_MAX_BYTES) +
                        " bytes music may take");
        out.insert(out.end(), piece.begin(), piece.begin() + n * info.channels);
        got += n;
    }
    if (got <= 0) return fail("holds no sound");
    sf_close(f);
    out.shrink_to_fit();
    return true;
}

static void load_music() {
    std::vector<int16_t> pcm;
    std::string error;
    // Unlike s_reload, a music file that fails here ends the program.
    if (!s_load_music(s_musicfile, s_music_max_us, pcm, s_format, error))
        m_fatalf("%s", error.c_str());
    s_apply_fade(s_fade, s_format, (uint8_t *)pcm.data(), pcm.size() * 2);
    sample = m_fileblock(pcm.data(), pcm.size() * 2);
}

// Opens the device for s_format, paused; on failure the show runs silent.
static void open_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        fprintf(stderr, "Can't use audio: %s\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want;
    memset(&want, 0, sizeof want);
    want.freq = s_format.rate;
    want.format = s_format.bits == 16 ? AUDIO_S16SYS : AUDIO_S8;
    want.channels = (Uint8)s_format.channels;
    want.samples = SOUND_BUFFER;
    // A lambda without captures converts to the plain function pointer SDL takes.
    want.callback = [](void *u, Uint8 *b, int l) { s_feed(u, b, l); };
    want.userdata = nullptr;
    // With no obtained spec, SDL converts to the hardware format itself, so the callback always
    // gets the format asked for.
    if (SDL_OpenAudio(&want, nullptr) < 0) {
        fprintf(stderr, "Can't use audio: %s\n", SDL_GetError());
        return;
    }
    audio_open = true;
}

void s_init(bool open_device) {
    // Registers s_shutdown so a fatal error still closes the device.
    m_at_fatal(s_shutdown);
    s_format = SoundFormat{};
    if (s_musicfile.empty()) {
        sample = m_loadfile("sfx/sample.raw");
        // The device takes whole buffers, so a shorter sample is never heard.
        if (sample->size < SOUND_BUFFER)
            m_warnf("%s: the sound has %d bytes, less than one buffer of %d: the show is silent",
                    m_datapath("sfx/sample.raw").c_str(), sample->size, SOUND_BUFFER);
        // Scaling waits for the first need, so a run that never plays or captures sound never
        // scales.
        sample_unscaled = true;
    } else {
        load_music();
    }
    sample_pos = 0;
    if (!open_device) return;
    scale_sample(); // before the audio thread can read it
    open_audio();
}

// Everything is loaded and scaled into fresh before the current sound is touched, so a failure
// returns with the old sound still playing.
bool s_reload(int32_t t, std::string &error) {
    SoundFormat format;
    FileBlock *fresh;
    if (s_musicfile.empty()) {
        std::vector<uint8_t> bytes;
        std::string path = m_datapath("sfx/sample.raw"), why;
        bool missing;
        if (!m_readwhole(path, M_MAX_RAW_FILE, "sound", bytes, why, missing)) {
            error = "cannot read the sound " + path + ": " + why;
            return false;
        }
        px_three_quarters((int8_t *)bytes.data(), bytes.size());
        // For the built-in sample, format keeps the SoundFormat defaults: 8-bit mono at
        // SOUND_RATE.
        s_apply_fade(s_fade, format, bytes.data(), bytes.size());
        fresh = m_fileblock(bytes.data(), bytes.size());
    } else {
        std::vector<int16_t> pcm;
        if (!s_load_music(s_musicfile, s_music_max_us, pcm, format, error)) return false;
        s_apply_fade(s_fade, format, (uint8_t *)pcm.data(), pcm.size() * 2);
        fresh = m_fileblock(pcm.data(), pcm.size() * 2);
    }
    // Only a change of format closes the device; otherwise it keeps running and only the block is
    // swapped under the lock.
    const bool reopen =
        audio_open && (format.rate != s_format.rate || format.channels != s_format.channels ||
                       format.bits != s_format.bits);
    if (reopen) {
        SDL_CloseAudio();
        audio_open = false;
    }
    audio_playing = false;
    // The callback reads the sample on the audio thread.
    if (audio_open) SDL_LockAudio();
    FileBlock *old = sample;
    sample = fresh;
    sample_unscaled = false; // scaled above
    // s_format must be set before s_buffer_start, which converts t with the new rate and frame
    // size.
    s_format = format;
    sample_pos = s_buffer_start(t);
    if (audio_open) SDL_UnlockAudio();
    // Freed after the unlock, once the callback can no longer reach the old block.
    m_freefile(old);
    if (reopen) {
        open_audio();
        if (audio_open && audio_playing) SDL_PauseAudio(0);
    }
    return true;
}

void s_start() {
    audio_playing = true;
    if (audio_open) SDL_PauseAudio(0);
}

void s_pause(bool paused) {
    audio_playing = !paused;
    if (audio_open) SDL_PauseAudio(paused ? 1 : 0);
}

void s_seek(int32_t position) {
    // The callback reads the position on the audio thread.
    if (audio_open) SDL_LockAudio();
    // Not clamped; s_feed plays silence from any position past the end.
    sample_pos = position;
    if (audio_open) SDL_UnlockAudio();
}

void s_shutdown() {
    if (audio_open) {
        SDL_PauseAudio(1);
        SDL_CloseAudio();
        audio_open = false;
    }
    // The device is closed, so the callback no longer reads the sample; a
    // later start in the same process (the tests) loads it afresh.
    m_freefile(sample);
    sample = nullptr;
    // With the flag and format reset, s_init can load again in the same process.
    sample_unscaled = false;
    s_format = SoundFormat{};
}
