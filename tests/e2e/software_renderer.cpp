// Linked into copies of the samples (walkdemo_soft.exe and the like) with
// -Wl,--wrap=InitLibrary: the program asks for the software renderer before
// the library starts, as a game calling SetUse3DFlag(0) would, so that the
// end-to-end scripts see the same screens drawn without Direct3D.
#include "Vexlo.h"

extern "C" {
int __real_InitLibrary(void);
int __wrap_InitLibrary(void);
}

int __wrap_InitLibrary(void)
{
    SetUse3DFlag(0);
    return __real_InitLibrary();
}
