// tarvik --check: whether the directory watch (TARVIK_NOTIFY) is on, and
// for each directory the scan reads whether its notices come.
#pragma once

void check_notify();
