// play.h: playing the show as the command line asks: live against the clock,
// or rendered offline at fixed steps or listed show times, with the capture
// of its frames and sound.
//
//   ShowOptions o;            // filled from the command line
//   return play_main(o);      // exit status: 0 normal run, 1 fatal error
#pragma once
#include "engine/show.h"

int play_main(const ShowOptions &o);
