// kolpent [DIRECTORY]: lists the directory into DIRLIST and starts kolp there.
#include "platform/linux/kolpent_host.h"

int main(int argc, char** argv) { return kolp::runKolpent(argc, argv); }
