/*
 * Fixes how the record types turn into JSON and what a report works out from its queues. Absent
 * optionals vanish from the output, the sum of changes stops at its maximum and group names
 * convert both ways. The last two tests cover testoRigaDiComando, whose text must parse even when
 * a string is not UTF-8.
 */
#include <gtest/gtest.h>

#include "records/json.h"

namespace records {
namespace {

using nlohmann::json;

// Seven fields go in and only percorso, the empty one, is left out.
TEST(Rapporto, UnElementoSenzaPercorsoHaSeiMembri) {
    const json j =
        Elemento{"portachiavi", Gruppo::portachiavi, "Voci", "3 voci", std::nullopt, 0, true};
    EXPECT_EQ(j.size(), 6u);
    EXPECT_FALSE(j.contains("percorso"));
    EXPECT_EQ(j["gruppo"], "portachiavi");
}

TEST(Rapporto, GliOpzionaliAssentiNonCompaionoMai) {
    const json coda = StatoCoda{"/a.sqlite", true, 1, 2, 3, std::nullopt, std::nullopt};
    EXPECT_FALSE(coda.contains("spiegazione"));
    EXPECT_FALSE(coda.contains("codiceRecupero"));
    const json server = StatoServer{};
    EXPECT_FALSE(server.contains("cartella"));
    EXPECT_EQ(server.size(), 4u);
    // An empty list is still written, as an array, unlike an empty optional.
    EXPECT_TRUE(server["progettiDocker"].is_array());
    EXPECT_EQ(testoRigaDiComando(server).find("null"), std::string::npos);
}

TEST(Rapporto, ModificheNonInviateECodaIllegibile) {
    Rapporto vuoto;
    EXPECT_EQ(vuoto.modificheNonInviate(), 0);
    EXPECT_FALSE(vuoto.codaIllegibile());

    Rapporto nonLetto;
    nonLetto.code.push_back(StatoCoda{.file = "/x.sqlite"});
    // A queue that was not read also counts 0, so the sum means little until codaIllegibile() has
    // been asked too.
    EXPECT_EQ(nonLetto.modificheNonInviate(), 0);
    EXPECT_TRUE(nonLetto.codaIllegibile());

    Rapporto due;
    due.code = {StatoCoda{"/a", true, 1, 2, 3, {}, {}}, StatoCoda{"/b", true, 10, 0, 0, {}, {}}};
    EXPECT_EQ(due.modificheNonInviate(), 16);
    EXPECT_FALSE(due.codaIllegibile());
}

TEST(Rapporto, LaSommaDelleModificheSiFermaAlMassimo) {
    constexpr auto massimo = std::numeric_limits<std::int64_t>::max();
    Rapporto enorme;
    enorme.code = {StatoCoda{"/a", true, massimo, 1, 0, {}, {}},
                   StatoCoda{"/b", true, massimo, 0, 0, {}, {}}};
    // The first queue alone passes the maximum by 1, and the second is added to a sum already at
    // its limit.
    EXPECT_EQ(enorme.modificheNonInviate(), massimo);
}

TEST(Rapporto, GruppoDaTestoEIndietro) {
    for (auto g : {Gruppo::app, Gruppo::dati, Gruppo::portachiavi, Gruppo::profili, Gruppo::server,
                   Gruppo::resti})
        EXPECT_EQ(gruppoDaTesto(testo(g)), g);
    EXPECT_EQ(gruppoDaTesto("App"), std::nullopt);
    EXPECT_EQ(gruppoDaTesto(""), std::nullopt);
}

TEST(JsonRigaDiComando, OrdinaIndentaEScriveLaBarraConLaRovesciata) {
    Rapporto r;
    r.avvisi = {"Docker non risponde…", "«a/b»"};
    r.elementi.push_back(
        {"file:/Users/x/Library", Gruppo::dati, "Dati", "d", "/Users/x", 4096, true});
    const std::string testo = testoRigaDiComando(r);

    EXPECT_NE(testo.find("\"Docker non risponde…\""), std::string::npos);
    EXPECT_NE(testo.find("«a\\/b»"), std::string::npos);
    EXPECT_NE(testo.find("\"file:\\/Users\\/x\\/Library\""), std::string::npos);
    // The first /Users found sits one character after the first escaped one, so none before it
    // went out without its backslash.
    EXPECT_EQ(testo.find("/Users"), testo.find("\\/Users") + 1);
    EXPECT_LT(testo.find("\"avvisi\""), testo.find("\"code\""));
    EXPECT_LT(testo.find("\"code\""), testo.find("\"elementi\""));
    EXPECT_NE(testo.find("\n  \""), std::string::npos);  // pretty-printed
    EXPECT_EQ(json::parse(testo), json(r));              // and still the same value
}

TEST(JsonRigaDiComando, UnTestoCheNonEUtf8NonFermaLaScrittura) {
    Elemento e{"file:/a\xff", Gruppo::resti, "t", "nome\xfe", "/a\xff", 0, true};
    const std::string testo = testoRigaDiComando(json(e));
    // Neither 0xFF nor 0xFE can occur in UTF-8; they come out as U+FFFD, these three bytes, where
    // the library's default is to throw.
    EXPECT_NE(testo.find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_NO_THROW(std::ignore = json::parse(testo));
}

}  // namespace
}  // namespace records
