// What is read before an administrator's run acts: the users file, the managed setting, and
// the homes a `--utenti` value names.
#include <gtest/gtest.h>

#include "app/amministratore.h"
#include "platform/utenti.h"
#include "records/impostazione.h"
#include "tests/amministratore/radice.h"

namespace app {
namespace {
using piattaforma::UtenteDiSistema;
using records::LetturaImpostazione;

// Each line is parsed alone, so a refused one shows as an empty list. The first six fields are
// required: the shell may be missing, and a field after it is ignored.
TEST(UtentiDaPasswd, SoloLeRigheIntereEValide) {
    struct Caso {
        const char* riga;
        std::optional<UtenteDiSistema> atteso;
    };
    // 4294967296 is 2^32, one more than the largest 32-bit uid. Names holding a slash, a comma or
    // a tab are refused, as is "..": a name becomes a path component, and the comma separates
    // names in a --utenti value.
    const Caso casi[] = {
        {"anna:*:501:20:Anna:/Users/anna:/bin/zsh",
         UtenteDiSistema{"anna", 501, 20, "/Users/anna"}},
        {"anna:*:501:20:Anna:/Users/anna", UtenteDiSistema{"anna", 501, 20, "/Users/anna"}},
        {"anna:*:501:20:Anna:/Users/anna:/bin/zsh:altro",
         UtenteDiSistema{"anna", 501, 20, "/Users/anna"}},
        {"# commento", std::nullopt},
        {"", std::nullopt},
        {"anna:*:501:20:Anna", std::nullopt},                      // no home
        {"anna:*:-1:20:Anna:/Users/anna:/bin/zsh", std::nullopt},  // no whole uid
        {"anna:*:5x:20:Anna:/Users/anna:/bin/zsh", std::nullopt},
        {"anna:*:4294967296:20:Anna:/Users/anna:/bin/zsh", std::nullopt},  // past 32 bits
        {"anna:*:501:20:Anna:Users/anna:/bin/zsh", std::nullopt},          // relative home
        {":*:501:20:Anna:/Users/anna:/bin/zsh", std::nullopt},             // no name
        {"an/na:*:501:20:Anna:/Users/anna:/bin/zsh", std::nullopt},
        {"an,na:*:501:20:Anna:/Users/anna:/bin/zsh", std::nullopt},
        {"an\tna:*:501:20:Anna:/Users/anna:/bin/zsh", std::nullopt},
        {"..:*:501:20:Anna:/Users/anna:/bin/zsh", std::nullopt},
    };
    for (const auto& c : casi) {
        const auto utenti = piattaforma::utentiDaPasswd(c.riga);
        if (c.atteso) {
            // An assertion, because utenti[0] on an empty list would be undefined behaviour.
            ASSERT_EQ(utenti.size(), 1u) << c.riga;
            EXPECT_EQ(utenti[0], *c.atteso) << c.riga;
        } else {
            EXPECT_TRUE(utenti.empty()) << c.riga;
        }
    }
    // The first line ends in CR LF and the last has no line break at all; both still give a user.
    EXPECT_EQ(piattaforma::utentiDaPasswd("a:*:1:1::/a\r\nb:*:2:2::/b").size(), 2u);
}

TEST(UtentiDelSistema, UnaCasaNonEsceDallaRadice) {
    prova::CartellaTemporanea tmp;
    // Homes are taken relative to the given root. "/../../etc" would climb out of it and "/" would
    // be the root itself, so both users are dropped, and anna's home comes back already joined to
    // the root.
    prova::scriviFile(tmp / "etc" / "passwd",
                      "anna:*:501:20::/Users/anna:/bin/sh\n"
                      "furbo:*:504:20::/../../etc:/bin/sh\n"
                      "radice:*:505:20::/:/bin/sh\n");
    const auto utenti = piattaforma::utentiDelSistema(tmp.percorso());
    ASSERT_EQ(utenti.size(), 1u);
    EXPECT_EQ(utenti[0].casa, tmp / "Users" / "anna");
}

TEST(UtentiDelSistema, UnPasswdCollegamentoNonSiLegge) {
    prova::CartellaTemporanea tmp;
    // The link's target holds a valid line, so an empty list can only come from refusing the link
    // and not from bad contents.
    prova::scriviFile(tmp / "altro", "anna:*:501:20::/Users/anna:/bin/sh\n");
    std::filesystem::create_directories(tmp / "etc");
    std::filesystem::create_symlink(tmp / "altro", tmp / "etc" / "passwd");
    EXPECT_TRUE(piattaforma::utentiDelSistema(tmp.percorso()).empty());
}

// One value of the wrong type makes the whole reading errata, while a key that is not known is
// skipped. Nothing is converted: the integer 1 and the text "true" do not count as booleans.
TEST(Impostazione, OgniChiaveSoloDelSuoTipo) {
    using S = LetturaImpostazione::Stato;
    struct Caso {
        const char* corpo;
        S stato;
        records::Impostazione valori;
    };
    // An empty dict is a good reading with nothing set, but an empty Utenti text is an error.
    // Elementi must be an array of known names: "app" and "resti" pass, "tutto" does not.
    const Caso casi[] = {
        {"", S::letta, {}},
        {"<key>Consenti</key><true/>", S::letta, {.consenti = true}},
        {"<key>Consenti</key><false/><key>AccettaPerdita</key><true/>"
         "<key>CopiaDiSicurezza</key><false/><key>Utenti</key><string>anna,bruno</string>"
         "<key>Elementi</key><array><string>app</string><string>resti</string></array>",
         S::letta,
         {false, std::vector<std::string>{"app", "resti"}, true, false, "anna,bruno"}},
        {"<key>Altro</key><integer>3</integer>", S::letta, {}},  // unknown keys ignored
        {"<key>Consenti</key><string>si</string>", S::errata, {}},
        {"<key>Consenti</key><integer>1</integer>", S::errata, {}},
        {"<key>AccettaPerdita</key><string>true</string>", S::errata, {}},
        {"<key>CopiaDiSicurezza</key><array/>", S::errata, {}},
        {"<key>Utenti</key><true/>", S::errata, {}},
        {"<key>Utenti</key><string></string>", S::errata, {}},
        {"<key>Elementi</key><string>app</string>", S::errata, {}},
        {"<key>Elementi</key><array><integer>1</integer></array>", S::errata, {}},
        {"<key>Elementi</key><array><string>tutto</string></array>", S::errata, {}},
    };
    for (const auto& c : casi) {
        const auto l = records::impostazioneDaByte(prova::plistDi(c.corpo));
        EXPECT_EQ(l.stato, c.stato) << c.corpo;
        if (c.stato == S::letta) {
            EXPECT_EQ(l.valori, c.valori) << c.corpo;
        }
        // The reason must be filled in for every refused row; the values are compared only after a
        // good reading.
        if (c.stato == S::errata) {
            EXPECT_FALSE(l.motivo.empty()) << c.corpo;
        }
    }
    // Neither text that is no plist nor a plist whose top value is an array may pass for an empty
    // setting.
    EXPECT_EQ(records::impostazioneDaByte("non un plist").stato, S::errata);
    EXPECT_EQ(records::impostazioneDaByte("<plist><array/></plist>").stato, S::errata);
}

// A false set by the user is a value, not a gap: consenti goes from true to false, while elementi,
// which the user leaves unset, keeps the machine's {"app"}. An empty user setting must leave the
// machine's as it was.
TEST(Impostazione, QuellaDellUtenteVinceChiavePerChiave) {
    const records::Impostazione macchina{true, std::vector<std::string>{"app"}, false, true,
                                         "tutti"};
    const records::Impostazione utente{false, std::nullopt, true, std::nullopt, std::nullopt};
    EXPECT_EQ(records::unisci(macchina, utente),
              (records::Impostazione{false, std::vector<std::string>{"app"}, true, true, "tutti"}));
    EXPECT_EQ(records::unisci(macchina, {}), macchina);
}

TEST(ScegliUtenti, ConsoleTuttiONomi) {
    // "/" serves as a home that surely exists, so root, _servizio and nobody are not left out of
    // "tutti" for want of a folder. 4294967294 is 2^32 - 2, which is -2 held in 32 unsigned bits.
    const std::vector<UtenteDiSistema> tutti{{"root", 0, 0, "/"},
                                             {"_servizio", 200, 200, "/"},
                                             {"nobody", 4294967294u, 1, "/"},
                                             {"anna", 501, 20, "/nessuna"},
                                             {"bruno", 502, 20, "/"}};
    struct Caso {
        const char* valore;
        std::optional<unsigned> console;
        std::vector<std::string> attesi;
        std::optional<std::string> sconosciuto;
    };
    // A name given outright is accepted even when its home is no folder, unlike with "tutti".
    // Repeats are dropped and the order of first mention stays: "bruno,anna,bruno" gives bruno,
    // anna. An unknown name is reported beside the users already found; a trailing comma counts as
    // an unknown empty name, and case matters.
    const Caso casi[] = {
        {"console", 502, {"bruno"}, {}},
        {"console", std::nullopt, {}, {}},
        {"tutti", std::nullopt, {"bruno"}, {}},  // anna's home is no folder; system users out
        {"anna", std::nullopt, {"anna"}, {}},
        {"bruno,anna,bruno", std::nullopt, {"bruno", "anna"}, {}},
        {"anna,zeta", std::nullopt, {"anna"}, "zeta"},
        {"anna,", std::nullopt, {"anna"}, ""},
        {"Anna", std::nullopt, {}, "Anna"},
    };
    for (const auto& c : casi) {
        const auto s = scegliUtenti(c.valore, tutti, c.console);
        std::vector<std::string> nomi;
        for (const auto& u : s.utenti) nomi.push_back(u.nome);
        EXPECT_EQ(nomi, c.attesi) << c.valore;
        EXPECT_EQ(s.sconosciuto, c.sconosciuto) << c.valore;
    }
}

}  // namespace
}  // namespace app
