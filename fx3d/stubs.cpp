// stubs.cpp: placeholders until the fx3d effects are written; they draw nothing.
#include "fx3d/fx3d.h"

// Each init returns the non-null handle 1, which the matching render and done ignore, so a record
// runs its length and leaves every bitmap untouched.
void *fx_plane3d_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_plane3d_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_plane3d_done(void *) {}
void *fx_swarm_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_swarm_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_swarm_done(void *) {}
void *fx_rain_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_rain_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_rain_done(void *) {}
