// Measures one tree the way the inspection does: peso CARTELLA prints the bytes, then the
// peak resident memory of the process in KiB on a second line.
#include <sys/resource.h>

#include <cstdio>

#include "support/file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: peso CARTELLA\n");
        return 2;
    }
    const auto byte = support::peso(argv[1]);
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
#ifdef __APPLE__
    const long picco = uso.ru_maxrss / 1024;  // bytes there
#else
    const long picco = uso.ru_maxrss;  // KiB here
#endif
    std::printf("%lld\n%ld\n", static_cast<long long>(byte), picco);
    return 0;
}
