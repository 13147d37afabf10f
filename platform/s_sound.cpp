// s_sound.cpp: sample loading and the SDL audio callback.
#include "s_sound.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

FileBlock *sample = nullptr;
int32_t sample_pos = 0;
static bool audio_open = false;

int8_t s_scale(int8_t s) {
    int v = 3 * s;
    return (int8_t)(v >= 0 ? v >> 2 : (v + 3) >> 2);
}

void s_feed(void *, uint8_t *buffer, int len) {
    if (sample && len >= 0 && sample_pos + len <= sample->size) {
        memcpy(buffer, sample->data + sample_pos, (size_t)len);
        sample_pos += len;
    } else {
        memset(buffer, 0, len > 0 ? (size_t)len : 0);
    }
}

void s_init(bool open_device) {
    sample = m_loadfile("sfx/sample.raw");
    for (int32_t i = 0; i < sample->size; i++)
        sample->data[i] = (uint8_t)s_scale((int8_t)sample->data[i]);
    sample_pos = 0;
    if (!open_device) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        fprintf(stderr, "Can't use audio: %s\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want;
    memset(&want, 0, sizeof want);
    want.freq = SOUND_RATE;
    want.format = AUDIO_S8;
    want.channels = 1;
    want.samples = SOUND_BUFFER;
    want.callback = [](void *u, Uint8 *b, int l) { s_feed(u, b, l); };
    want.userdata = nullptr;
    if (SDL_OpenAudio(&want, nullptr) < 0) {
        fprintf(stderr, "Can't use audio: %s\n", SDL_GetError());
        return;
    }
    audio_open = true;
}

void s_start() {
    if (audio_open) SDL_PauseAudio(0);
}

void s_play(int32_t) {}

void s_pause(bool paused) {
    if (audio_open) SDL_PauseAudio(paused ? 1 : 0);
}

void s_seek(int32_t position) {
    // The callback reads the position on the audio thread.
    if (audio_open) SDL_LockAudio();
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
    if (sample) {
        m_free(sample->data);
        m_free(sample);
        sample = nullptr;
    }
}
