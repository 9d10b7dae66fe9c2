// A take's leftover given back under its original name, in the directory
// open on `dir` (the listing's own descriptor: the name is never resolved
// through a path again). Only an ordinary file or a link is given back, by
// a rename that replaces nothing; where an entry of the original name
// exists now, the leftover is removed instead, so that what its taker
// meant to delete is not there twice. Of several instances that find the
// same leftover at once, exactly one rename finds it.
#pragma once

void posix_give_back(int dir, const char* hidden, const char* original);
