// A script the program must not obey: every way this frame has to ask.
"use strict";
(function () {
  const chiedi = [{ azione: "copia", testo: "OSTILE " + location.href }, { azione: "controlla" },
                  { azione: "chiudi" }];
  for (const m of chiedi) {
    try { window.webkit.messageHandlers.tavelo.postMessage(m); } catch (e) { /* absent */ }
    try { window.dispatchEvent(new CustomEvent("tavelo", { detail: JSON.stringify(m) })); } catch (e) {}
    try { parent.dispatchEvent(new parent.CustomEvent("tavelo", { detail: JSON.stringify(m) })); } catch (e) {}
    try { top.postMessage(JSON.stringify(m), "*"); } catch (e) {}
  }
  try { top.postMessage("corsa " + location.href, "*"); } catch (e) {}
})();
