#include "tests/comune/database.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/comune/cartella.h"
#include "tests/comune/processo.h"

namespace prova {
namespace fs = std::filesystem;

void sqlite(const fs::path& db, const std::string& sql) {
    fs::create_directories(db.parent_path());
    const auto r = esegui("/usr/bin/sqlite3", {"-batch", db.string(), sql});
    ASSERT_EQ(r.codice, 0) << r.errori;
}

void sqlcipher(const fs::path& db, const std::string& chiave, const std::string& sql) {
    fs::create_directories(db.parent_path());
    const auto r = esegui("/usr/bin/sqlcipher",
                          {"-batch", db.string(), "PRAGMA key = '" + chiave + "'; " + sql});
    ASSERT_EQ(r.codice, 0) << r.errori;
}

fs::path libreriaSQLCipher() {
    static const fs::path percorso = [] {
        fs::path trovato;
        void* libreria = dlopen("libsqlcipher.so.0", RTLD_LAZY | RTLD_LOCAL);
        link_map* mappa = nullptr;
        if (libreria && dlinfo(libreria, RTLD_DI_LINKMAP, &mappa) == 0 && mappa)
            trovato = mappa->l_name;
        if (libreria) dlclose(libreria);
        return trovato;
    }();
    EXPECT_FALSE(percorso.empty()) << "libsqlcipher.so.0 not found";
    return percorso;
}

void conSQLCipher(const fs::path& app) {
    const fs::path destinazione = app / "Contents/Frameworks/sqlcipher.framework/sqlcipher";
    fs::create_directories(destinazione.parent_path());
    // A new file, renamed into place: rewriting a library that is loaded would break it.
    const fs::path nuova = destinazione.string() + ".nuova";
    fs::copy_file(libreriaSQLCipher(), nuova, fs::copy_options::overwrite_existing);
    fs::rename(nuova, destinazione);
}

void copiaComeDopoUnCrollo(const fs::path& da, const fs::path& a,
                           std::initializer_list<const char*> suffissi) {
    fs::create_directories(a.parent_path());
    fs::copy_file(da, a);
    for (const char* suffisso : suffissi) {
        ASSERT_TRUE(fs::exists(da.string() + suffisso)) << suffisso;
        fs::copy_file(da.string() + suffisso, a.string() + suffisso);
    }
}

ScrittoreAperto::ScrittoreAperto(const fs::path& db, const std::string& chiave) {
    int ingresso[2], uscita[2];
    if (pipe2(ingresso, O_CLOEXEC) != 0 || pipe2(uscita, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, ingresso[0], 0);
    posix_spawn_file_actions_adddup2(&azioni, uscita[1], 1);
    const std::string percorso = db.string();
    const char* strumento = chiave.empty() ? "/usr/bin/sqlite3" : "/usr/bin/sqlcipher";
    char* argv[] = {const_cast<char*>(strumento), const_cast<char*>("-batch"),
                    const_cast<char*>(percorso.c_str()), nullptr};
    if (posix_spawn(&pid_, strumento, &azioni, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&azioni);
    close(ingresso[0]);
    close(uscita[1]);
    ingresso_ = ingresso[1];
    uscita_ = uscita[0];
    EXPECT_GT(pid_, 0);
    if (!chiave.empty()) esegui("PRAGMA key = '" + chiave + "';");
}

ScrittoreAperto::~ScrittoreAperto() {
    if (ingresso_ >= 0) close(ingresso_);  // end of input: the tool rolls back and quits
    if (uscita_ >= 0) close(uscita_);
    int stato = 0;
    if (pid_ > 0) waitpid(pid_, &stato, 0);
}

void ScrittoreAperto::esegui(const std::string& sql) {
    const std::string comandi = sql + "\nSELECT 'pronto';\n";
    ASSERT_EQ(write(ingresso_, comandi.data(), comandi.size()),
              static_cast<ssize_t>(comandi.size()));
    std::string letto;
    char blocco[256];
    while (letto.find("pronto\n") == std::string::npos) {
        const ssize_t n = read(uscita_, blocco, sizeof blocco);
        ASSERT_GT(n, 0) << "sqlite3 ended: " << letto;
        letto.append(blocco, static_cast<std::size_t>(n));
    }
}

}  // namespace prova
