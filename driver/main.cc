// kolp: catalogs the documents listed in DIRLIST in the current directory.
#include "app/run_kolp.h"

int main(int argc, char** argv) { return kolp::runKolp(argc, argv); }
