// "bontaro demo --tour DIR": the whole road of a new user in one run, each step a real
// command of this tool printed before it runs, so the user can type it again.
#pragma once

#include <iosfwd>
#include <string>

namespace bontaro::tool {

// Creates the folder `dir` (its parent must exist; an existing path is refused) and, inside
// it only: an update script and the example database it builds, a CSV file imported into
// it, a formula field computed and saved, a pivot, a CSV and an .xlsx export and the session
// logs of the saves, which are printed at the end with what to try next. Returns the exit
// code: 0 when every step succeeded, 1 when `dir` cannot be used or a step failed (the
// failing step's errors on `err`).
int RunDemoTour(const std::string& dir, std::ostream& out, std::ostream& err);

}  // namespace bontaro::tool
