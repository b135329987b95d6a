/*
 * Reads a password from the first line of a file, after checking on the open descriptor that it is
 * a regular file of this user, closed to group and others.
 */
#include "utils/SecretFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace secretfile {

bool Read(const std::string& path, std::string& secret, std::string& error) {
    secret.clear();
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ELOOP ? path + " is a symbolic link: a password is read only from the file itself"
                               : path + ": " + std::strerror(errno);
        return false;
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat st {};
    // Asking the descriptor, not the path, ties the checks to the very file that is read.
    if (::fstat(fd, &st) != 0) return error = path + ": " + std::strerror(errno), false;
    if (!S_ISREG(st.st_mode)) return error = path + " is not a regular file", false;
    // Mode 0640 leaves 040 under the mask and is refused.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        error = path + " must belong to this user with mode 0600 or stricter (it has mode " + mode +
                (st.st_uid != ::geteuid() ? ", and another owner)" : ")");
        return false;
    }
    std::string text;
    char buf[4096];
    // A password is a line: the first 4 KiB hold it.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) return error = path + ": " + std::strerror(errno), false;
    text.assign(buf, static_cast<size_t>(n));
    const size_t end = text.find_first_of("\r\n");
    // Without a line end the whole text is taken; an empty file gives an empty secret and still
    // succeeds.
    secret = text.substr(0, end);
    return true;
}

}  // namespace secretfile
