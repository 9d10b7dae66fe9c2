#pragma once

// Environment lookup: exact, case-sensitive name; null when not set.
const char* dos_getenv(const char* name);
