#pragma once
// The whole of kolp: kolp [--batch [--label NAME]] [--listing NAME], or --help, --version.
// Builds the Linux platform over the current directory, runs the program at the terminal or
// in batch mode, and tells how the run ended.

namespace kolp {

// The program's run from its command line to its exit status: 0 after a normal end or a
// break at a prompt, 1 after an error or when the terminal cannot be used, 2 for a wrong
// command line, 128 + N after signal N.
int runKolp(int argc, char** argv);

}  // namespace kolp
