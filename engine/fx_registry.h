// fx_registry.h: every effect of the library by name, and the state that
// effects deliberately share.
//
//   const FxEntry *e = fx_find("bgzoom");          // null for an unknown name
//   const FxField *f = fx_field(e->params, "wobble");
//   memcpy((char *)block + f->offset, &value, 4);  // every field is 32 bits
//   const FxEntry *same = fx_find_ops(stage.init, stage.render, stage.done);
//   fx_reset_shared();                             // at show start
//
// The entries themselves (operations, parameter blocks, bitmap contracts,
// descriptions) live in each effect's file; platform/fx_entry.h describes
// them. Timeline files use the effects' names and field names; records of
// effects that share a block layout (the copy family, fade mask and shade
// mask) may share one block.
#pragma once
#include "stage.h"

#include <cstddef>
#include <string_view>

// Every effect, one line each, in the order docs and listings show them: the built-in show's
// first, then the library's.
#define QV_EFFECTS(X)                                                                              \
    X(bgzoom)                                                                                      \
    X(rotozoom)                                                                                    \
    X(twirl)                                                                                       \
    X(wave)                                                                                        \
    X(ripple)                                                                                      \
    X(addclamp)                                                                                    \
    X(subwrap)                                                                                     \
    X(blur)                                                                                        \
    X(fademask)                                                                                    \
    X(paladjust)                                                                                   \
    X(xscroll)                                                                                     \
    X(copyadd)                                                                                     \
    X(copycon)                                                                                     \
    X(copytrans)                                                                                   \
    X(clear)                                                                                       \
    X(plane3d)                                                                                     \
    X(swarm)                                                                                       \
    X(xfade)                                                                                       \
    X(zoom)                                                                                        \
    X(dummy)                                                                                       \
    X(addwrap)                                                                                     \
    X(subclamp)                                                                                    \
    X(mix25)                                                                                       \
    X(mix50)                                                                                       \
    X(shademask)                                                                                   \
    X(edgedet)                                                                                     \
    X(stripeblur)                                                                                  \
    X(rain)

// The entries, fx_bgzoom and so on.
#define QV_DECLARE_EFFECT(n) extern const FxEntry fx_##n;
QV_EFFECTS(QV_DECLARE_EFFECT)
#undef QV_DECLARE_EFFECT

extern const FxEntry *const fx_registry[];
extern const int fx_registry_count;

const FxEntry *fx_find(std::string_view name);
// The entry whose three operations these are, or null.
const FxEntry *fx_find_ops(fx_init_fn init, fx_render_fn render, fx_done_fn done);
const FxField *fx_field(const FxParamType *type, std::string_view name);
// The entry's place in fx_registry, or -1.
int fx_registry_index(const FxEntry *e);

// State that several records share across the show, one plain struct each:
// a snapshot of the show copies `size` bytes at `data`, a restore copies
// them back.
struct FxShared {
    const char *name;
    void *data;
    size_t size;
    void (*reset)();
};
extern const FxShared fx_shared[];
extern const int fx_shared_count;

// Puts every shared state back to its start; the scheduler calls it at show
// start, so that a show plays the same however often it is played.
void fx_reset_shared();
