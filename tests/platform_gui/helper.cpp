// The second process of the GUI tests. It makes no application object.
//   helper find <class> <title>       prints the window that findWindow gives, in decimal
//   helper error <kind> <message>     shows the "Application Error" box and waits for it
#include "platform/messagebox.h"
#include "platform/windows.h"

#include <QString>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "find") == 0) {
        std::printf("%lu\n", platform::findWindow(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3])));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "error") == 0) {
        platform::showApplicationError(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
        return 1;
    }
    std::fprintf(stderr, "usage: %s find <class> <title> | error <kind> <message>\n", argv[0]);
    return 2;
}
