// kolpent [DIRECTORY]: lists the directory into DIRLIST and starts kolp there; kolpent --batch
// --recursive TREE catalogs the whole tree in one process.
#include "app/tree_run.h"

int main(int argc, char** argv) { return kolp::runKolpentProgram(argc, argv); }
