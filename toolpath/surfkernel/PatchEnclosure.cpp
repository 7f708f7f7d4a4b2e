#include "toolpath/surfkernel/PatchEnclosure.h"

int ESSI_PatchEnclosure(const SURFACE* s, const double* uv, double* box, double* grow)
{
    // No record kind has a bound yet.
    (void)s;
    (void)uv;
    (void)box;
    (void)grow;
    return 0;
}
