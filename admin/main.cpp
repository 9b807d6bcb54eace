// The desktop program `vestarel`.
#include "admin/program.h"
#include "admin/subsystemwindows.h"

int main(int argc, char **argv)
{
    RegisterSubsystemWindows();
    return RunDesktopProgram(argc, argv);
}
