// RX_BUILD_PATH: marks the functions that make a plan and its finders.
//
// They run once a compile (or once for an automaton state), on caches the
// rest of the program has filled with other bytes: what they cost then is
// the instruction lines fetched, not the instructions run.  Marked cold,
// the compiler makes them small (optimized for size, no loop unrolled or
// vectorized) and places them together, apart from the search loops, so
// that a compile reads a few pages of code instead of many scattered ones.
// The searches never run them.  Only work that does not grow with the
// pattern is so marked (a finder of a few dozen sets, the plan's cache of
// automata): the loops over every item of a long pattern (flattening,
// reversing, the two-way set-up, literal extraction, the automaton's
// states) stay optimized for speed, as size-optimized they ran a 1 M-item
// compile at half speed.
#pragma once

#if defined(__GNUC__)
#define RX_BUILD_PATH __attribute__((cold))
#else
#define RX_BUILD_PATH
#endif
