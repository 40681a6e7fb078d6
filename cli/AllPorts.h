// --all: the command of `options` on every port where a camera answers.
#pragma once

#include "cli/Args.h"

namespace tessel::cli {

// Finds the cameras, runs the command on each port in a thread of its own,
// prints each port's lines with the port's name in front and a table of the
// ports at the end (or one JSON object). Returns the highest exit status of
// all ports.
int RunAll(const Options& options);

} // namespace tessel::cli
