#pragma once
// Work that runs before every message is shown (core/values/messages.h), whichever handler shows
// it: a person may take minutes to answer a box, and what must not be held that long lets go
// first (the main thread's shared reads, core/db/sharedreads.h).

// Adds hook; a hook added twice runs once.
void AddBeforeMessage(void (*hook)());
