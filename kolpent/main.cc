// kolpent [DIRECTORY]: lists the directory into DIRLIST and starts kolp there.
#include "kolpent/kolpent_host.h"

int main(int argc, char** argv) { return kolp::runKolpent(argc, argv); }
