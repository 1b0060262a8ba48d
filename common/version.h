// The version of the tools, as the build names it (the project's version),
// for the programs' --version and the Windows programs' version resource.
#pragma once

const char *toolsVersion();
