// Which items are the client's, and what the keychain gives when there is no Secret Service.

#include "stores/portachiavi.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/comune/cartella.h"

namespace stores {
namespace {

using Fidate = std::optional<std::vector<std::string>>;

// With a non-empty trusted list the verdict comes from the paths alone: "tavelo.sessione" is still
// false when the list names another application. One matching entry is enough, even if it isn't
// the first, and a trailing slash or a path inside the bundle still matches. Case counts, and so
// does the exact ".app" ending.
TEST(DiTavelo, LeApplicazioniFidateDecidonoDaSole) {
    const std::vector<std::tuple<std::string, Fidate, bool>> casi{
        {"tavelo.sessione", Fidate{{"/Applications/Tavelo Server Manager.app"}}, false},
        {"tavelo.sessione", Fidate{{"/Applications/Tavelo Server.app"}}, false},
        {"qualsiasi", Fidate{{"/Applications/Tavelo.app"}}, true},
        {"qualsiasi", Fidate{{"/Users/anna/Applications/Tavelo Beta.app"}}, true},
        {"qualsiasi", Fidate{{"/Applications/Tavelo.app/"}}, true},
        {"qualsiasi", Fidate{{"/Applications/Tavelo.app/Contents/MacOS/aiuto"}}, true},
        {"qualsiasi", Fidate{{"/Applications/Altro.app", "/Applications/Tavelo.app"}}, true},
        {"posta.conto", Fidate{{"/Applications/Posta.app"}}, false},
        {"qualsiasi", Fidate{{"/Applications/tavelo.app"}}, false},
        {"qualsiasi", Fidate{{"/Applications/Tavelo.application"}}, false},
        {"qualsiasi", Fidate{{"/Applications/Tavelo"}}, false},
        {"qualsiasi", Fidate{{"/Applications/MioTavelo.app"}}, false},
        {"qualsiasi", Fidate{{""}}, false},
    };
    // The failure message takes fidate->front(), so each row needs a list that is present and
    // holds at least one entry, even an empty string.
    for (const auto& [account, fidate, atteso] : casi)
        EXPECT_EQ(Portachiavi::diTavelo(account, fidate), atteso)
            << account << " " << fidate->front();
}

// The account is matched by how it begins, case included. One leading "fss.wrapped." is looked
// through: "fss.wrapped.tavelo." passes on its remainder "tavelo.", while a doubled wrapper leaves
// "fss.wrapped.tavelo.x", which doesn't match.
TEST(DiTavelo, SenzaApplicazioniFidateDecideLAccount) {
    const std::vector<std::pair<std::string, bool>> casi{
        {"tavelo.sessione", true},
        {"posta.conto.1", true},
        {"sessione_abc", true},
        {"salesforce.partner.token", true},
        {"zero_carta_x", true},
        {"fss.wrapped.sessione_qualcosa", true},
        {"fss.wrapped.tavelo.", true},
        {"Tavelo.sessione", false},
        {"tavelo", false},
        {"fss.wrapped.", false},
        {"fss.wrapped.fss.wrapped.tavelo.x", false},
        {"altro.fss.wrapped.tavelo.x", false},
        {" tavelo.x", false},
        {"", false},
    };
    for (const auto& [account, atteso] : casi) {
        EXPECT_EQ(Portachiavi::diTavelo(account, std::nullopt), atteso) << account;
        // An empty list must count the same as no list, so both fall back to the account name.
        EXPECT_EQ(Portachiavi::diTavelo(account, Fidate{std::vector<std::string>{}}), atteso)
            << account;
    }
}

TEST(Portachiavi, SenzaApplicazioniFidateQui) {
    EXPECT_EQ(Portachiavi::applicazioniFidate("voce"), std::nullopt);
}

// No session bus at all: nothing is found, read or deleted, nothing waits, and the listing
// says that it could not look.
TEST(Portachiavi, SenzaSecretServiceNonCEPortachiavi) {
    // The cast gives both elements the type const char*; a bare nullptr would leave the braced
    // list without a single type to deduce.
    for (const char* indirizzo : {static_cast<const char*>(nullptr), "unix:path=/nessuna/presa"}) {
        if (indirizzo)
            setenv("DBUS_SESSION_BUS_ADDRESS", indirizzo, 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // D-Bus clients may look for a socket named "bus" in this folder when no address is set,
        // so a real session bus could otherwise be reached.
        unsetenv("XDG_RUNTIME_DIR");
        SCOPED_TRACE(indirizzo ? indirizzo : "nessun bus");
        EXPECT_EQ(Portachiavi::vociTavelo(), std::nullopt);
        EXPECT_EQ(Portachiavi::leggi("tavelo.mirror.sqlcipher.v1.valmoreto_local"), std::nullopt);
        EXPECT_EQ(Portachiavi::cancella({"tavelo.sessione", std::nullopt}),
                  Portachiavi::Cancellazione::rifiutata);
    }
}

// A bus that takes the connection and never answers: the listing gives up within its limit.
TEST(Portachiavi, UnBusMutoNonTrattieneIlControllo) {
    prova::CartellaTemporanea cartella;
    const std::string presa = (cartella / "bus").string();
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    // Strictly less keeps one byte for the terminator, which copy() doesn't write: it comes from
    // the zeroed structure.
    ASSERT_LT(presa.size(), sizeof indirizzo.sun_path);
    presa.copy(indirizzo.sun_path, presa.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo), 0);
    // The kernel completes a connection to a listening socket without accept(), so the client
    // connects and then waits for a reply; without listen() it would be refused at once.
    ASSERT_EQ(listen(fd, 4), 0);  // connections wait in the queue, unanswered
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + presa).c_str(), 1);
    EXPECT_EQ(Portachiavi::vociTavelo(), std::nullopt);
    close(fd);
}

}  // namespace
}  // namespace stores
