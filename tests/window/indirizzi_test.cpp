// Which locations the web view may show, and which go to the user's browser.
#include <gtest/gtest.h>

#include "window/indirizzi.h"

namespace {

// The cases give three address predicates fixed strings and compare yes or no answers, with no
// window and no file read. The first decides whether an address lies inside the page's folder, the
// second whether it is the page itself, the third whether it may go to the browser.
TEST(Indirizzi, SoloFileDentroLaCartellaDellaPagina) {
    const std::filesystem::path cartella = "/b/Disinstalla Tavelo.app/Contents/Resources";
    // The folder itself is not inside itself, with or without the final slash. ResourcesX shares
    // the prefix but not the path component, and %2F..%2F must be refused like a plain "..". In
    // a%2.html the escape lacks its second hex digit.
    const struct {
        const char* indirizzo;
        bool dentro;
    } casi[] = {
        {"file:///b/Disinstalla%20Tavelo.app/Contents/Resources/disinstalla.html", true},
        {"file:///b/Disinstalla%20Tavelo.app/Contents/Resources/disinstalla.html#esito", true},
        {"file://localhost/b/Disinstalla%20Tavelo.app/Contents/Resources/a/b.css", true},
        {"FILE:///b/Disinstalla%20Tavelo.app/Contents/Resources/x.js?v=1", true},
        {"file:///b/Disinstalla%20Tavelo.app/Contents/Resources", false},
        {"file:///b/Disinstalla%20Tavelo.app/Contents/Resources/", false},
        {"file:///b/Disinstalla%20Tavelo.app/Contents/Resources/../Info.plist", false},
        {"file:///b/Disinstalla%20Tavelo.app/Contents/Resources%2F..%2FInfo.plist", false},
        {"file:///b/Disinstalla%20Tavelo.app/Contents/ResourcesX/a.html", false},
        {"file:///etc/passwd", false},
        {"file://altro/b/Disinstalla%20Tavelo.app/Contents/Resources/a.html", false},
        {"file:///b/Disinstalla%20Tavelo.app/Contents/Resources/a%00.html", false},
        {"file:///b/Disinstalla%20Tavelo.app/Contents/Resources/a%2.html", false},
        {"https://example.org/b/Disinstalla%20Tavelo.app/Contents/Resources/a.html", false},
        {"about:blank", false},
        {"data:text/html,<p>x</p>", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(window::dentroCartella(c.indirizzo, cartella), c.dentro) << c.indirizzo;
    // Appending an empty path adds a trailing separator, which must not change the answer.
    EXPECT_TRUE(window::dentroCartella(
        "file:///b/Disinstalla%20Tavelo.app/Contents/Resources/a.html", cartella / ""));
}

TEST(Indirizzi, LaPaginaStessa) {
    const std::filesystem::path pagina = "/r/disinstalla.html";
    // A fragment only moves within the page, so #fine still matches.
    EXPECT_TRUE(window::eLaPagina("file:///r/disinstalla.html", pagina));
    EXPECT_TRUE(window::eLaPagina("file:///r/disinstalla.html#fine", pagina));
    EXPECT_FALSE(window::eLaPagina("file:///r/altra.html", pagina));
    EXPECT_FALSE(window::eLaPagina("https://r/disinstalla.html", pagina));
}

TEST(Indirizzi, DaAprireNelBrowser) {
    EXPECT_TRUE(window::daAprireFuori("https://example.org/"));
    EXPECT_TRUE(window::daAprireFuori("HTTP://example.org"));
    EXPECT_TRUE(window::daAprireFuori("mailto:aiuto@example.org"));
    EXPECT_FALSE(window::daAprireFuori("file:///etc/passwd"));
    EXPECT_FALSE(window::daAprireFuori("javascript:alert(1)"));
    EXPECT_FALSE(window::daAprireFuori("x-apple.systempreferences:com.apple.Profiles"));
    // A bare scheme with nothing after it is refused.
    EXPECT_FALSE(window::daAprireFuori("https:"));
    EXPECT_FALSE(window::daAprireFuori("ftp://example.org"));
}

}  // namespace
