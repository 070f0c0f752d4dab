// Writes a tree of small files for the benchmarks: albero CARTELLA FILE [FILE_PER_CARTELLA]
// makes FILE files of 0 to 8 KB, FILE_PER_CARTELLA (50) to a folder, folders two levels deep.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "uso: albero CARTELLA FILE [FILE_PER_CARTELLA]\n");
        return 2;
    }
    const std::filesystem::path radice = argv[1];
    const long file = std::atol(argv[2]);
    const long perCartella = argc > 3 ? std::atol(argv[3]) : 50;
    const std::string contenuto(8192, 'x');
    std::filesystem::path cartella;
    for (long i = 0; i < file; ++i) {
        if (i % perCartella == 0) {
            const long n = i / perCartella;
            cartella =
                radice / ("gruppo " + std::to_string(n / 64)) / ("cartella " + std::to_string(n));
            std::filesystem::create_directories(cartella);
        }
        std::ofstream uscita(cartella / ("file " + std::to_string(i) + ".dat"), std::ios::binary);
        uscita.write(contenuto.data(), (i * 7919) % 8193);
    }
    return 0;
}
