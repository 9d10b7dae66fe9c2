#pragma once

// Environment lookup: null when not set, "" when set empty. POSIX: the name
// exactly, case-sensitive; Windows: letter case ignored, as Windows keeps one
// variable per name.
const char* dos_getenv(const char* name);
