#pragma once

// Environment lookup: null when not set, "" when set empty. The name is
// matched as the host tells its variables apart (where a name has one
// variable whatever its letter case, the case is ignored).
const char* dos_getenv(const char* name);
