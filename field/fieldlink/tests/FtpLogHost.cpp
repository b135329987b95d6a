// A host program of the link that logs in over FTP and ends, so that a test
// can read a log that no other process writes.
//   fieldlink_ftplog PORT USER PASSWORD...   one login a password, results printed
#include "QuilloImplementation.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    fieldlink::CQuilloImplementation link;
    for (int i = 3; i < argc; ++i) {
        void* handle = nullptr;
        std::printf("%d\n", link.IPConnectToDevice("127.0.0.1", std::atoi(argv[1]), argv[2], argv[i], &handle));
        if (handle) link.IPDisconnect(handle);
    }
    return 0;
}
