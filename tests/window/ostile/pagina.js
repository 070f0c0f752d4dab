// The page's own top frame: obeyed. It reports which subframes ran and whether the program
// had marked it as a test home's before its first script, then leaves for pages the program
// must not obey.
"use strict";
const segnata = document.documentElement.dataset.prova === "true";
window.mostra = function () {};
const corse = [];
window.addEventListener("message", (e) => corse.push(String(e.data)));
function invia(messaggio) {
  window.dispatchEvent(new CustomEvent("tavelo", { detail: JSON.stringify(messaggio) }));
}
document.addEventListener("DOMContentLoaded", () => {
  invia({ azione: "copia", testo: "PAGINA" });
  setTimeout(() => {
    invia({ azione: "copia", testo: "CORNICI:" + corse.sort().join(",") + ";PROVA:" + segnata });
    setTimeout(() => { location.href = document.body.dataset.fuori || "FUORI/pagina.html"; }, 1500);
    setTimeout(() => { location.href = "altra.html"; }, 5000);
  }, 3000);
});
