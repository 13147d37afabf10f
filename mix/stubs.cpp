// stubs.cpp: placeholders until the mix effects are written; they draw nothing.
#include "mix/mix.h"

// Each init returns the non-null handle 1 and neither allocates nor reads its arguments. Each done
// ignores that handle, and each render returns at once, so an effect routed here leaves every
// bitmap and palette as it was.
void *fx_addclamp_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_addclamp_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_addclamp_done(void *) {}
void *fx_subwrap_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_subwrap_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_subwrap_done(void *) {}
void *fx_blur_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_blur_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_blur_done(void *) {}
// The fademask stub writes nothing to C, so C keeps whatever it held before the frame.
void *fx_fademask_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_fademask_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_fademask_done(void *) {}
// The paladjust stub leaves A's palette untouched, so the picture keeps whatever palette it
// already has.
void *fx_paladjust_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_paladjust_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_paladjust_done(void *) {}
// The xscroll, copyadd, copycon and copytrans stubs ignore the handle and read no CopyParams.
void *fx_xscroll_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_xscroll_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_xscroll_done(void *) {}
void *fx_copyadd_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_copyadd_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_copyadd_done(void *) {}
void *fx_copycon_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_copycon_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_copycon_done(void *) {}
void *fx_copytrans_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_copytrans_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_copytrans_done(void *) {}
// Clear's init, declared in mix.h, likewise returns the handle 1 and does not write to A here.
void *fx_clear_init(void *, Bitmap *, Bitmap *, int32_t) { return (void *)1; }
void fx_clear_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_clear_done(void *) {}
// The library effects get only a render here, with the same signature as the others, and it draws
// nothing.
void fx_addwrap_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_subclamp_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_mix25_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_mix50_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_shademask_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_edgedet_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_stripeblur_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
