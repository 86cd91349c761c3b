#pragma once
// The "--name value" options of the helper programs that run without Qt.
#include <cstdlib>
#include <cstring>

namespace bench {

// The integer after name on the command line; fallback when it is absent.
inline int option(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

}  // namespace bench
