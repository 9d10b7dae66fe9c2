// The event schedule taken anew while the program waits, as a restart at
// that moment would compute it.
#pragma once

// What a reload that finds the event file held past the retry leaves
// scheduled until the wait loop's next passes load it: the old schedule
// (after a clock jump, when nothing was due yet), or nothing (the scheduled
// exit fired or gave way, so the old one is spent).
enum HeldReload { HELD_KEEPS_SCHEDULE, HELD_CLEARS_SCHEDULE };

// Loads the event file anew, followed by its "Next event" line and a clock.
// A held file is said once, and the reload stays owed; any other failure
// ends the program as at start-up.
void schedule_anew(HeldReload held);
