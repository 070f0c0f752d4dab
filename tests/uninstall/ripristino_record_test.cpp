// The restore record as a file: written whole beside its log, read back field for field,
// refused when malformed, the newest found by name; preferences exported and imported back
// through the tool seam.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/descrittore.h"
#include "records/json.h"
#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/ripristino.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

records::RecordRipristino recordPieno() {
    records::RecordRipristino r;
    r.casa = "/Users/anna";
    r.data = "2026-01-01 10.00";
    r.registro = "/Users/anna/Documents/Disinstallazione Tavelo 2026-01-01 10.00.txt";
    r.cestino.push_back({"file:/a/b",
                         "Dati",
                         records::Gruppo::dati,
                         "/a/b",
                         "/Users/anna/.local/share/Trash/files/b",
                         "/Users/anna/.local/share/Trash/info/b.trashinfo",
                         4096,
                         {18446744073709551615ull, 12, "cartella", 4096, 1767261600123456789}});
    r.copia =
        records::CopiaSicurezza{"/Users/anna/Documents/copia", {{"/a/b", "b"}, {"/c/b", "b 2"}}};
    r.preferenze.push_back({"com.kelvart.tavelo", records::Esportazione::esportate,
                            records::inBase64(std::string("bplist00\0\xff\x80", 11))});
    r.preferenze.push_back(
        {"com.kelvart.tavelo.server", records::Esportazione::strumentoAssente, std::nullopt});
    r.nonRipristinabili.push_back({"server", "Tavelo Server", "/Users/anna/Documents/db"});
    r.nonRipristinabili.push_back({"portachiavi", "Voci del Portachiavi", std::nullopt});
    return r;
}

TEST(RecordRipristino, SiRileggeUgualeENonSostituisce) {
    prova::CartellaTemporanea c;
    const auto r = recordPieno();
    const fs::path file =
        uninstall::fileRecordPer(c / "Disinstallazione Tavelo 2026-01-01 10.00 2.txt");
    EXPECT_EQ(file, c / "Disinstallazione Tavelo 2026-01-01 10.00 2.json");
    ASSERT_EQ(uninstall::scriviRecord(r, file), file);
    const auto letto = uninstall::leggiRecord(file);
    ASSERT_TRUE(letto);
    EXPECT_EQ(json(*letto), json(r));
    EXPECT_EQ(records::daBase64(*letto->preferenze[0].contenuto),
              std::string("bplist00\0\xff\x80", 11));
    // A second record of the same name is refused; the first stays, and no temporary is left.
    auto altro = r;
    altro.casa = "/altrove";
    EXPECT_FALSE(uninstall::scriviRecord(altro, file));
    EXPECT_EQ(uninstall::leggiRecord(file)->casa, "/Users/anna");
    // The run's own record is brought up to date in place.
    ASSERT_EQ(uninstall::scriviRecord(altro, file, uninstall::Scrittura::aggiorna), file);
    EXPECT_EQ(uninstall::leggiRecord(file)->casa, "/altrove");
    EXPECT_EQ(std::distance(fs::directory_iterator(c.percorso()), fs::directory_iterator()), 1);
}

TEST(RecordRipristino, MalformatoNonSiLegge) {
    // The whole-object form of version 1, as records written before the lines were.
    json buono = recordPieno();
    buono["versione"] = 1;
    buono.erase("intenti");
    const std::vector<std::function<void(json&)>> guasti = {
        [](json& j) { j["versione"] = 2; },
        [](json& j) { j.erase("cestino"); },
        [](json& j) { j["prova"] = "no"; },
        [](json& j) { j["cestino"][0]["gruppo"] = "altro"; },
        [](json& j) { j["cestino"][0]["identita"]["inode"] = -1; },
        [](json& j) { j["cestino"][0]["identita"].erase("modificato"); },
        [](json& j) { j["cestino"][0]["info"] = 3; },
        [](json& j) { j["preferenze"][0]["esportazione"] = "forse"; },
        [](json& j) { j["preferenze"][0].erase("contenuto"); },
        [](json& j) { j["copia"]["voci"] = json::object(); },
        [](json& j) { j = json::array({j}); },
        [](json& j) {
            j["preferenze"][0]["dominio"] = std::string(records::massimoMembro + 1, 'a');
        },
        [](json& j) { j["cestino"][0]["titolo"] = std::string(records::massimoMembro + 1, 't'); },
        [](json& j) {
            j["preferenze"][0]["contenuto"] = std::string(records::massimoContenuto + 4, 'Q');
        },
    };
    EXPECT_TRUE(records::recordDaTesto(buono.dump()));
    for (std::size_t i = 0; i < guasti.size(); ++i) {
        json j = buono;
        guasti[i](j);
        EXPECT_FALSE(records::recordDaTesto(j.dump())) << i;
    }
    EXPECT_FALSE(records::recordDaTesto(std::string(200000, '[')));
    // A line of the lines' form longer than any record writes is refused before it is parsed;
    // the longest members a record may hold still read.
    records::RecordRipristino lungo;
    lungo.casa = "/casa";
    lungo.preferenze.push_back({std::string(records::massimoMembro, 'd'),
                                records::Esportazione::esportate,
                                std::string(records::massimoContenuto, 'Q')});
    records::Scritti scritti;
    const std::string righe = records::rigaIniziale(lungo) + records::righeNuove(lungo, scritti);
    EXPECT_TRUE(records::recordDaTesto(righe));
    EXPECT_FALSE(records::recordDaTesto(righe.substr(0, righe.size() - 1) +
                                        std::string(2 << 20, ' ') + "\n"));
    EXPECT_FALSE(records::recordDaTesto("{\"versione\": 1"));
    for (const char* testo : {"QQ=", "Q===", "QQ=Q", "QQ*="})
        EXPECT_FALSE(records::daBase64(testo)) << testo;
}

// The nesting is measured before anything is parsed: a record nested deeper than any record
// is refused whole, however well-formed (a text of 8 MiB of brackets cost 620 MiB to refuse
// when it was parsed first).
TEST(RecordRipristino, TroppoProfondoSiRifiutaPrimaDiLeggerlo) {
    json buono = recordPieno();
    buono["versione"] = 1;
    const auto annidato = [](int livelli) {
        json j = "fondo";
        for (int i = 0; i < livelli; ++i) j = json::array({j});
        return j;
    };
    json basso = buono, fondo = buono;
    basso["altro"] = annidato(records::profonditaRecord - 2);
    fondo["altro"] = annidato(records::profonditaRecord + 4);
    EXPECT_TRUE(records::recordDaTesto(basso.dump()));
    EXPECT_FALSE(records::recordDaTesto(fondo.dump()));
    // Brackets inside a name are text, not depth.
    json nome = buono;
    nome["casa"] = std::string(100, '[');
    EXPECT_TRUE(records::recordDaTesto(nome.dump()));
    EXPECT_FALSE(records::recordDaTesto(std::string(8u << 20, '[')));
    // The same for the lines of version 2.
    const std::string testa =
        "{\"evento\":\"inizio\",\"versione\":2,\"casa\":\"/c\",\"prova\":true,\"data\":\"d\"}\n";
    EXPECT_TRUE(records::recordDaTesto(testa));
    EXPECT_FALSE(records::recordDaTesto(testa + "{\"evento\":\"x\",\"y\":" +
                                        annidato(records::profonditaRecord + 4).dump() + "}\n"));
}

// The lines of version 2: a last line cut short by a kill is left out, any other bad line
// makes the record unreadable; an announced move without its end is kept as announced.
TEST(RecordRipristino, RigheConUltimaTagliata) {
    prova::CartellaTemporanea c;
    auto r = recordPieno();
    r.intenti.push_back({"file:/Users/anna/x",
                         "X",
                         records::Gruppo::resti,
                         "/Users/anna/x",
                         {1, 2, "file", 3, 4, 5, std::nullopt}});
    const fs::path file = c / "r.json";
    ASSERT_TRUE(uninstall::scriviRecord(r, file));
    const std::string testo = prova::leggiFile(file);
    ASSERT_EQ(testo.back(), '\n');
    const auto intero = records::recordDaTesto(testo);
    ASSERT_TRUE(intero);
    EXPECT_EQ(json(*intero), json(r));
    // Cut anywhere inside its last line: the events before it are all there.
    const std::size_t ultima = testo.rfind('\n', testo.size() - 2) + 1;
    for (std::size_t taglio = ultima + 1; taglio < testo.size() - 1; taglio += 7) {
        const auto tagliato = records::recordDaTesto(testo.substr(0, taglio));
        ASSERT_TRUE(tagliato) << taglio;
        EXPECT_EQ(tagliato->intenti.size() + tagliato->cestino.size() +
                      tagliato->preferenze.size() + tagliato->nonRipristinabili.size(),
                  r.intenti.size() + r.cestino.size() + r.preferenze.size() +
                      r.nonRipristinabili.size() - 1);
    }
    // A bad line that is not the last, or an unknown event, is not a record.
    std::string guasto = testo;
    guasto.insert(ultima, "{\"evento\":\"cestino\"\n");
    EXPECT_FALSE(records::recordDaTesto(guasto));
    EXPECT_FALSE(records::recordDaTesto(testo + "{\"evento\":\"altro\"}\n"));
}

// Appended events: each call adds only what is new, and a file written so far reads back as
// the record at that point.
TEST(RecordRipristino, FileRecordAggiungeSoloIlNuovo) {
    prova::CartellaTemporanea c;
    const auto cartella = piattaforma::apri(c.percorso(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(cartella);
    records::RecordRipristino r = recordPieno();
    const auto cestino = r.cestino;
    r.cestino.clear();
    uninstall::FileRecord f;
    ASSERT_FALSE(f.crea(r, cartella->fd(), "r.json"));
    EXPECT_EQ(f.crea(r, cartella->fd(), "r.json"), std::errc::file_exists);
    for (const auto& v : cestino) {
        const auto prima = fs::file_size(c / "r.json");
        r.cestino.push_back(v);
        ASSERT_FALSE(f.aggiorna(r));
        ASSERT_FALSE(f.aggiorna(r));  // nothing new: nothing written
        const auto letto = uninstall::leggiRecord(c / "r.json");
        ASSERT_TRUE(letto);
        EXPECT_EQ(json(*letto), json(r));
        EXPECT_LT(fs::file_size(c / "r.json") - prima, 1024u);
    }
}

TEST(RecordRipristino, IlPiuRecenteSecondoIlNome) {
    prova::CartellaTemporanea c;
    for (const char* nome : {"Disinstallazione Tavelo 2026-01-01 09.59 12.json",
                             "Disinstallazione Tavelo 2026-01-01 10.05.json",
                             "Disinstallazione Tavelo 2026-01-01 10.05 2.json",
                             "Disinstallazione Tavelo 2026-01-01 10.05 2.txt",
                             "Disinstallazione Tavelo 2027-01-01 10.05 bis.json"})
        prova::scriviFile(c / nome, "{}");
    EXPECT_EQ(uninstall::recordPiuRecente(c.percorso()),
              c / "Disinstallazione Tavelo 2026-01-01 10.05 2.json");
    // A link is never taken for a record.
    fs::create_symlink(c / "Disinstallazione Tavelo 2026-01-01 10.05.json",
                       c / "Disinstallazione Tavelo 2026-12-31 23.59.json");
    EXPECT_EQ(uninstall::recordPiuRecente(c.percorso()),
              c / "Disinstallazione Tavelo 2026-01-01 10.05 2.json");
    EXPECT_FALSE(uninstall::leggiRecord(c / "Disinstallazione Tavelo 2026-12-31 23.59.json"));
    EXPECT_FALSE(uninstall::recordPiuRecente(c / "manca"));
}

// A stand-in for the preferences tool: `export DOMAIN FILE` writes fixed bytes, `import DOMAIN
// FILE` keeps a copy of what it was given.
support::Strumenti strumentoFinto(const fs::path& cartella) {
    prova::scriviScript(cartella / "defaults",
                        "case \"$1\" in\n"
                        "export) printf 'bplist00\\000\\377' > \"$3\" ;;\n"
                        "import) cp \"$3\" \"" +
                            (cartella / "importato.").string() +
                            "$2\" ;;\n"
                            "esac\n");
    support::Strumenti s;
    s.defaults = (cartella / "defaults").string();
    return s;
}

TEST(RipristinoPreferenze, EsportateEReimportate) {
    prova::CartellaTemporanea c;
    const auto strumenti = strumentoFinto(c.percorso());
    const auto esportata = uninstall::esportaPreferenza(strumenti, "com.kelvart.tavelo");
    ASSERT_EQ(esportata.esportazione, records::Esportazione::esportate);
    EXPECT_EQ(records::daBase64(*esportata.contenuto), std::string("bplist00\0\xff", 10));
    support::Strumenti assente;
    assente.defaults = (c / "manca").string();
    EXPECT_EQ(uninstall::esportaPreferenza(assente, "x").esportazione,
              records::Esportazione::strumentoAssente);

    const fs::path casa = c / "casa";
    fs::create_directories(casa / "Documents");
    records::RecordRipristino record{2, casa.string(), false, "2026-01-01 10.00", {}, {}, {}, {},
                                     {}};
    record.preferenze = {esportata,
                         uninstall::esportaPreferenza(assente, "com.kelvart.tavelo.server")};
    const fs::path file = casa / "Documents" / "r.json";
    ASSERT_TRUE(uninstall::scriviRecord(record, file));
    const base::Ambiente ambiente{casa, {}, base::Casa::reale};

    const auto r = uninstall::ripristina(ambiente, file, strumenti);
    EXPECT_EQ(prova::leggiFile(c / "importato.com.kelvart.tavelo"),
              std::string("bplist00\0\xff", 10));
    EXPECT_EQ(r.ripristinati, std::vector<std::string>{"Impostazioni com.kelvart.tavelo"});
    EXPECT_TRUE(r.nonRipristinati.empty());
    ASSERT_EQ(r.daFareAMano.size(), 1u);
    EXPECT_NE(r.daFareAMano[0].find("com.kelvart.tavelo.server"), std::string::npos);

    // Where the tool is absent the outcome says so, and the restore is not complete.
    const auto senza = uninstall::ripristina(ambiente, file, assente);
    ASSERT_EQ(senza.nonRipristinati.size(), 1u);
    EXPECT_EQ(senza.nonRipristinati[0], "Impostazioni com.kelvart.tavelo: lo strumento " +
                                            assente.defaults + " non c'e' su questo sistema.");
}

// Only the client's own domains, those the uninstallation deletes, are imported, and in a test
// home none: the tool acts on the real user's preferences, outside any test home.
TEST(RipristinoPreferenze, SoloIDominiDelClient) {
    prova::CartellaTemporanea c;
    // The tool notes each domain it is asked to import.
    prova::scriviScript(c / "defaults",
                        "printf '%s\\n' \"$2\" >> \"" + (c / "importati").string() + "\"\n");
    support::Strumenti strumenti;
    strumenti.defaults = (c / "defaults").string();
    const fs::path casa = c / "casa";
    fs::create_directories(casa / "Documents");
    const std::string contenitore =
        (casa / "Library/Containers/com.kelvart.tavelo/Data/Library/Preferences/com.kelvart.tavelo")
            .string();
    const struct {
        base::Casa modo;
        std::string dominio;
        bool importato;
    } casi[] = {
        {base::Casa::reale, "com.apple.dock", false},
        {base::Casa::reale, "com.kelvart.tavelo.altro", false},
        {base::Casa::reale, "/altrove/com.kelvart.tavelo", false},
        {base::Casa::reale, contenitore, true},
        {base::Casa::reale, "com.kelvart.tavelo.server", true},
        {base::Casa::prova, "com.kelvart.tavelo", false},
        {base::Casa::prova, "com.apple.dock", false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.dominio);
        fs::remove(c / "importati");
        records::RecordRipristino record{
            2, casa.string(), caso.modo == base::Casa::prova, "2026-01-01 10.00", {}, {}, {}, {},
            {}};
        record.preferenze = {
            {caso.dominio, records::Esportazione::esportate, records::inBase64("bplist00")}};
        const fs::path file = casa / "Documents" / "r.json";
        fs::remove(file);
        ASSERT_TRUE(uninstall::scriviRecord(record, file));
        const auto r = uninstall::ripristina({casa, {}, caso.modo}, file, strumenti);
        EXPECT_EQ(fs::exists(c / "importati") ? prova::leggiFile(c / "importati") : "",
                  caso.importato ? caso.dominio + "\n" : "");
        EXPECT_EQ(r.ripristinati.size(), caso.importato ? 1u : 0u);
        EXPECT_EQ(r.nonRipristinati.size(), caso.importato ? 0u : 1u);
    }
}

// Bytes the process has handed to write() so far (/proc/self/io `wchar`).
std::int64_t byteScritti() {
    std::istringstream righe(prova::leggiFile("/proc/self/io"));
    std::string nome;
    std::int64_t valore = 0;
    while (righe >> nome >> valore)
        if (nome == "wchar:") return valore;
    return -1;
}

// An uninstallation of 4,000 items states each move and its end as two appended lines: the
// bytes it writes for its record grow with the items (they were the square of them when the
// record was rewritten whole after each move). In a tmpfs, so that the syncs cost nothing.
TEST(RecordRipristino, UnaDisinstallazioneGrandeScriveByteLineari) {
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        if (!prova::montaTmpfs(c.percorso().string(), "256m")) return "no tmpfs";
        const fs::path casa = c / "casa";
        records::Rapporto rapporto;
        records::Scelte scelte;
        for (int i = 0; i < 4000; ++i) {
            const fs::path p =
                casa / "Library" / "Caches" / ("com.kelvart.tavelo." + std::to_string(i));
            prova::scriviFile(p, "x");
            rapporto.elementi.push_back({"file:" + p.string(), records::Gruppo::resti,
                                         "Resto " + std::to_string(i), "", p.string(), 1, true});
            scelte.elementi.push_back("file:" + p.string());
        }
        fs::create_directories(casa / "Documents");
        const base::Ambiente ambiente{casa, {casa / "Applications"}, base::Casa::prova};
        auto d = std::make_unique<uninstall::Disinstallazione>(
            ambiente, rapporto, uninstall::Visto{}, scelte, support::Strumenti{});
        const auto prima = byteScritti();
        const auto fatto = d->esegui([](const std::string&, std::optional<double>) {});
        const auto scritti = byteScritti() - prima;
        d.reset();  // its right on the home goes with it
        if (!fatto.record) return "no record";
        const auto record = uninstall::leggiRecord(*fatto.record);
        if (!record || record->cestino.size() != 4000 || record->intenti.size() != 4000)
            return "the record does not list the 4000 moves";
        const auto dimensione = static_cast<std::int64_t>(fs::file_size(*fatto.record));
        std::int64_t registro = 0;
        for (const auto& voce : fs::directory_iterator(casa / "Documents"))
            if (voce.path().extension() == ".txt")
                registro += static_cast<std::int64_t>(fs::file_size(voce.path()));
        std::printf("record %lld bytes, %lld bytes written by the run (log %lld)\n",
                    static_cast<long long>(dimensione), static_cast<long long>(scritti),
                    static_cast<long long>(registro));
        const auto inizio = std::chrono::steady_clock::now();
        const auto tornati = uninstall::ripristina(ambiente, *fatto.record);
        std::printf(
            "restore of the 4000 items: %.0f ms\n",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inizio)
                .count());
        std::fflush(stdout);
        if (tornati.ripristinati.size() != 4000 || !tornati.nonRipristinati.empty())
            return "the restore did not put the 4000 items back";
        return scritti <= dimensione + registro + 64 * 1024 ? ""
                                                            : "written: " + std::to_string(scritti);
    });
    if (!esito) GTEST_SKIP() << "no namespaces here";
    EXPECT_EQ(*esito, "");
}

}  // namespace
