// A host program of the field libraries: logs with no explicit start, then
// finishes the log and tries to log once more.
//   microutil_loghost [messages...]   each message is logged at level 2
#include "microutil/LogFile.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) LOGMESSAGE(2, "message %d: %s", i, argv[i]);
    LOGMESSAGE("too detailed for level 3", 4);
    FinishLogging();
    LOGMESSAGE("after the finish", 1);
    return 0;
}
