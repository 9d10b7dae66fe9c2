// The "Next event" line.
#pragma once

// "Next event: ..." for the scheduled exit.
void show_next_event();
