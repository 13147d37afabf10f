// stubs.cpp: placeholders until the warp effects are written; they draw nothing.
#include "warp/warp.h"

// Each init here hands back the non-null handle (void *)1 without allocating anything, and each
// matching done ignores it, so nothing changes hands between them.
void *fx_bgzoom_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
// The render bodies are empty: A, B and C are left exactly as they were, whatever the elapsed
// time.
void fx_bgzoom_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_bgzoom_done(void *) {}
void *fx_rotozoom_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_rotozoom_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_rotozoom_done(void *) {}
void *fx_twirl_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_twirl_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_twirl_done(void *) {}
void *fx_wave_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_wave_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_wave_done(void *) {}
void *fx_ripple_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_ripple_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_ripple_done(void *) {}
void *fx_zoom_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_zoom_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_zoom_done(void *) {}
// The crossfade and the dummy entry have a render only, and like the rest here it writes no pixel.
void fx_xfade_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_dummy_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
