#include "cli/usage.h"

namespace mirt {

// The trailing spaces belong to the text: scripts and people compare it as it is.
const char kUsageText[] =
    "                                    \n"
    "       *** QUIET TREE COPIER (beta-version)*** \n"
    "    ver. 1.01                                   \n"
    "    usage: mirt.exe from_dir to_dir [restore]   \n"
    "                                                \n"
    "    rewrite all files: xcopy.exe from_dir to_dir /F/E/C/Y/H/R/K/O/X/G   \n"
    "                                                \n"
    "      example:                                  \n"
    "        make first backup:  mirt c:\\src d:\\src         \n"
    "        make next  backup:  mirt c:\\src d:\\src restore \n"
    "        restore:            mirt d:\\src c:\\src restore";

}  // namespace mirt
