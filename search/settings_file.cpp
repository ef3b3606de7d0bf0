/*
 * Reads a small hand-written file whole into a string and turns errno values into English text for
 * the problems shown to the user. read_settings_file opens without blocking, accepts only a
 * regular file, then reads in 16 KiB chunks until end of file. It returns absent only when the
 * file does not exist, and failed with a message in `error` for every other problem.
 */
#include "search/settings_file.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lunvek {

std::string error_text(int error) {
    // A fresh C locale is made and freed on every call; if it cannot be made, the text falls back
    // to "error " and the bare number.
    const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_locale == static_cast<locale_t>(nullptr)) {
        return "error " + std::to_string(error);
    }
    std::string text = strerror_l(error, c_locale);
    freelocale(c_locale);
    return text;
}

FileRead read_settings_file(const std::filesystem::path& path, std::string& content, std::string& error) {
    // O_NONBLOCK: a FIFO put where the file should be must not hang the search that reads it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Only a missing file counts as absent; any other failure to open, such as a denied
        // permission, is a failure with errno's text.
        if (errno == ENOENT) {
            return FileRead::absent;
        }
        error = "could not be read (" + error_text(errno) + ")";
        return FileRead::failed;
    }
    struct stat info {};
    // fstat on the open descriptor checks the very file that is then read, not whatever the path
    // names a moment later.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "could not be read (not a regular file)";
        close(fd);
        return FileRead::failed;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is simply retried.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = "could not be read (" + error_text(errno) + ")";
            close(fd);
            return FileRead::failed;
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
        // The limit is checked after each append, so a file of exactly 1 MiB is read and one byte
        // more fails; `content` then keeps the part already read.
        if (content.size() > max_settings_file_bytes) {
            error = "larger than 1 MiB, not read";
            close(fd);
            return FileRead::failed;
        }
    }
    close(fd);
    return FileRead::read;
}

}  // namespace lunvek
