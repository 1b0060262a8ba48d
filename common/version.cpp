#include "version.h"

const char *toolsVersion()
{
    return KEXO_VERSION;
}
