// s_sound.h: plays "sfx/sample.raw" once, from the start of the show.
//
// The sample (signed 8-bit mono, 11,025 a second) is scaled by 3/4 on load
// and handed to the device in whole callback buffers, then silence.
//
//   s_init(true);   // load, scale, open the device paused (false: no device)
//   s_start();      // playback begins
//   s_shutdown();
//
// s_feed is the audio callback; capture calls it directly to get the very
// bytes the device would receive.
#pragma once
#include "m_mem.h"

#include <cstdint>

constexpr int SOUND_RATE = 11025;
constexpr int SOUND_BUFFER = 1024;

extern FileBlock *sample;
extern int32_t sample_pos;

void s_init(bool open_device);
void s_start();
void s_play(int32_t time);
void s_shutdown();
// The live window: pause or resume the device, and move the play position
// (a byte offset into the sample) in step with a seek.
void s_pause(bool paused);
void s_seek(int32_t position);
void s_feed(void *userdata, uint8_t *buffer, int len);
// 3 * s / 4 toward zero, the scaling applied to every sample byte.
int8_t s_scale(int8_t s);
