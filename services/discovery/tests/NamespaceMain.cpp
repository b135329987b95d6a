// Runs the tests inside a network namespace of their own (user namespace
// with only loopback, multicast routed to lo), so that nothing reaches a real
// network. Where namespaces are not allowed the tests run here and the
// multicast cases skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const std::string setup = "PATH=$PATH:/usr/sbin:/sbin; ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo";
    if (!std::getenv("MZ_WSD_NETNS")) {
        if (std::system(("unshare -rn /bin/sh -c '" + setup + "' >/dev/null 2>&1").c_str()) == 0) {
            ::setenv("MZ_WSD_NETNS", "1", 1);
            const std::string run = setup + " && exec \"$0\" \"$@\"";
            std::vector<const char*> args{"unshare", "-rn", "/bin/sh", "-c", run.c_str(), argv[0]};
            for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
            args.push_back(nullptr);
            ::execvp("unshare", const_cast<char* const*>(args.data()));
        }
        ::setenv("MZ_WSD_NETNS", "0", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
