/* The library: one function, exported through answer.def, compiled with hidden
   visibility as the SDK's own objects are. ANSWER_EXPORT is empty unless run.sh sets it. */
#ifndef ANSWER_EXPORT
#define ANSWER_EXPORT
#endif

ANSWER_EXPORT int answer(int x) { return x + 41; }
