// The desktop program `vestarel`.
#include "admin/program.h"

int main(int argc, char **argv) { return RunDesktopProgram(argc, argv); }
