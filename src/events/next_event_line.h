// The "Next event" line, and the schedule taken anew with it.
#pragma once

// "Next event: ..." for the scheduled exit.
void show_next_event();
// The schedule anew from the event file, as a restart at this moment would
// compute it, followed by its "Next event" line and a clock (the clock
// jumped, or another task ran the event first). False when the file was
// held: nothing changed, and the wait loop tries again at its next pass.
bool reload_events();
