// The handle reservation of the start-up, shared by the waiting program and
// tarvik --check, so that the files of both get the same handles.
#pragma once

// Opens the program's own file again and again so that every later file
// gets a handle above 13.
void reserve_handles(const char* program_path);
