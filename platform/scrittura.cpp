#include "platform/scrittura.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace piattaforma {

bool scriviTutto(int fd, std::string_view testo) {
    std::size_t scritti = 0;
    while (scritti < testo.size()) {
        const ssize_t n = write(fd, testo.data() + scritti, testo.size() - scritti);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        scritti += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace piattaforma
