// The page of Disinstalla Tavelo. It learns everything from mostra({stato, dati, prova}) and
// asks the program through window.webkit.messageHandlers.tavelo where the page can see it,
// otherwise through the event "tavelo" on its window, which the program's own script in this
// frame passes on.
"use strict";

(function () {
  const GRUPPI = [
    ["app", "App"],
    ["dati", "Dati locali"],
    ["portachiavi", "Portachiavi"],
    ["profili", "Profili dei dispositivi"],
    ["server", "Server Tavelo"],
    ["resti", "Resti"],
  ];

  let rapporto = null;
  let esito = null;

  const $ = (id) => document.getElementById(id);

  function invia(messaggio) {
    const gestori = window.webkit && window.webkit.messageHandlers;
    if (gestori && gestori.tavelo) gestori.tavelo.postMessage(messaggio);
    else window.dispatchEvent(new CustomEvent("tavelo", { detail: JSON.stringify(messaggio) }));
  }

  // Decimal units written the Italian way: "850 byte", "12 kB", "1,2 MB", "3,45 GB".
  function formattaByte(byte) {
    const n = Number(byte) || 0;
    if (Math.abs(n) < 1000) return n + " byte";
    const unita = ["kB", "MB", "GB", "TB", "PB", "EB"];
    let valore = n / 1000;
    let i = 0;
    while (Math.abs(valore) >= 999.5 && i + 1 < unita.length) {
      valore /= 1000;
      i++;
    }
    let testo = valore.toFixed(i === 0 ? 0 : i === 1 ? 1 : 2);
    if (testo.includes(".")) testo = testo.replace(/0+$/, "").replace(/\.$/, "");
    return testo.replace(".", ",") + " " + unita[i];
  }

  function numero(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  }

  function nodo(tag, classe, testo) {
    const n = document.createElement(tag);
    if (classe) n.className = classe;
    if (testo !== undefined) n.textContent = testo;
    return n;
  }

  function elenco(v) {
    return Array.isArray(v) ? v : [];
  }

  function mostraVista(nome) {
    for (const v of ["avanzamento", "rapporto", "esito", "ripristino"])
      $("vista-" + v).hidden = v !== nome;
  }

  // --- Progress -------------------------------------------------------------------------

  function avanzamento(titolo, dati) {
    mostraVista("avanzamento");
    $("titolo-avanzamento").textContent = titolo;
    if (dati && typeof dati.fase === "string") $("fase").textContent = dati.fase;
    const frazione = dati && typeof dati.frazione === "string" ? Number(dati.frazione) : NaN;
    if (Number.isFinite(frazione)) $("barra").value = Math.min(Math.max(frazione, 0), 1);
    else $("barra").removeAttribute("value");
  }

  // --- Report ---------------------------------------------------------------------------

  function modificheNonInviate(r) {
    return elenco(r.code).reduce(
      (s, c) => s + (Number(c.modificheCrm) || 0) + (Number(c.postaDaInviare) || 0) +
                (Number(c.operazioniPosta) || 0), 0);
  }

  function codaIllegibile(r) {
    return elenco(r.code).some((c) => !c.letto);
  }

  function serveAccettazione() {
    return rapporto !== null && (modificheNonInviate(rapporto) > 0 || codaIllegibile(rapporto));
  }

  function scelti() {
    return Array.from(document.querySelectorAll("#gruppi input[type=checkbox]:checked"))
      .map((c) => c.dataset.id);
  }

  function elemento(e) {
    const riga = nodo("li", "elemento");
    const etichetta = nodo("label", "scelta");
    const casella = nodo("input");
    casella.type = "checkbox";
    casella.checked = e.selezionato === true;
    casella.dataset.id = String(e.id);
    casella.dataset.byte = String(Number(e.byte) || 0);
    casella.addEventListener("change", aggiorna);
    const testo = nodo("span", "testo-elemento");
    const prima = nodo("span", "prima-riga");
    prima.append(nodo("span", "titolo", String(e.titolo ?? "")));
    if (Number(e.byte) > 0) prima.append(nodo("span", "dimensione", formattaByte(e.byte)));
    testo.append(prima);
    if (e.dettaglio) testo.append(nodo("span", "dettaglio", String(e.dettaglio)));
    if (typeof e.percorso === "string") testo.append(nodo("span", "percorso", e.percorso));
    etichetta.append(casella, testo);
    riga.append(etichetta);
    return riga;
  }

  function gruppi(r) {
    const contenitore = $("gruppi");
    contenitore.replaceChildren();
    for (const [gruppo, titolo] of GRUPPI) {
      const voci = elenco(r.elementi).filter((e) => e.gruppo === gruppo);
      if (voci.length === 0) continue;
      const sezione = nodo("fieldset", "gruppo");
      sezione.dataset.gruppo = gruppo;
      sezione.append(nodo("legend", null, titolo));
      const lista = nodo("ul", "elenco-elementi");
      for (const e of voci) lista.append(elemento(e));
      sezione.append(lista);
      contenitore.append(sezione);
    }
  }

  function coda(c) {
    const riga = nodo("li", "coda");
    riga.append(nodo("span", "percorso", String(c.file ?? "")));
    if (c.letto) {
      const totale = (Number(c.modificheCrm) || 0) + (Number(c.postaDaInviare) || 0) +
                     (Number(c.operazioniPosta) || 0);
      riga.append(nodo("span", "conteggi", totale === 0 ? "Nessuna modifica in attesa." :
        `${numero(c.modificheCrm)} modifiche ai dati, ${numero(c.postaDaInviare)} messaggi da ` +
        `inviare, ${numero(c.operazioniPosta)} operazioni di posta in sospeso.`));
    } else {
      riga.classList.add("non-letta");
      riga.append(nodo("span", "spiegazione",
        "Non letta" + (c.spiegazione ? ": " + c.spiegazione : ".")));
    }
    if (typeof c.codiceRecupero === "string") {
      const recupero = nodo("span", "recupero");
      recupero.append(nodo("span", null, "Codice di recupero: "),
                      nodo("code", "codice", c.codiceRecupero));
      const bottone = nodo("button", "secondario piccolo", "Copia il codice");
      bottone.type = "button";
      bottone.addEventListener("click", () => {
        invia({ azione: "copia", testo: c.codiceRecupero });
        bottone.textContent = "Codice copiato";
      });
      recupero.append(bottone);
      riga.append(recupero);
    }
    return riga;
  }

  function testoPerdita(r) {
    const parti = [];
    const n = modificheNonInviate(r);
    if (n > 0)
      parti.push(n === 1 ? "1 modifica non è ancora arrivata al server e andrà persa." :
        `${numero(n)} modifiche non sono ancora arrivate al server e andranno perse.`);
    if (codaIllegibile(r))
      parti.push("Una coda di modifiche non si è potuta leggere: quello che contiene, " +
                 "se non è ancora arrivato al server, andrà perso.");
    return parti.join(" ");
  }

  function riepilogo(r) {
    rapporto = r;
    const elementi = elenco(r.elementi);
    $("riassunto").textContent = elementi.length === 0 ?
      "Non ho trovato niente di Tavelo su questo Mac." :
      `Ho trovato ${elementi.length === 1 ? "1 elemento" : elementi.length + " elementi"} di ` +
      "Tavelo. Quelli spuntati verranno tolti: app e dati vanno nel Cestino.";

    const aperte = elenco(r.taveloAncoraAperta);
    $("aperte").hidden = aperte.length === 0;
    $("aperte-elenco").textContent = "Ancora aperte: " + aperte.join(", ") + ".";

    const avvisi = elenco(r.avvisi);
    $("avvisi").hidden = avvisi.length === 0;
    $("avvisi-elenco").replaceChildren(...avvisi.map((a) => nodo("li", null, String(a))));

    gruppi(r);

    const code = elenco(r.code);
    $("code").hidden = code.length === 0;
    $("code-elenco").replaceChildren(...code.map(coda));
    // The first recovery code can be copied from the keyboard too.
    const primoCodice = document.querySelector("#code-elenco button");
    if (primoCodice) primoCodice.accessKey = "k";

    $("perdita").hidden = !serveAccettazione();
    $("perdita-testo").textContent = testoPerdita(r);
    $("accetta").checked = false;
    $("apri-tavelo").hidden = !elementi.some((e) => e.gruppo === "app");

    mostraVista("rapporto");
    aggiorna();
    $("titolo-rapporto").focus();
  }

  function aggiorna() {
    if (rapporto === null) return;
    const caselle = Array.from(document.querySelectorAll("#gruppi input[type=checkbox]:checked"));
    const byte = caselle.reduce((s, c) => s + Number(c.dataset.byte), 0);
    $("totale").textContent = caselle.length === 0 ? "Nessun elemento scelto." :
      `Da togliere: ${caselle.length === 1 ? "1 elemento" : caselle.length + " elementi"}, ` +
      `${formattaByte(byte)} in tutto.`;

    const copia = Number(rapporto.spazioCopia) || 0;
    const libero = Number(rapporto.spazioLibero) || 0;
    const spazio = $("spazio");
    spazio.classList.remove("scarso");
    if (copia === 0) {
      spazio.textContent = "Non ci sono dati locali da copiare.";
    } else if (libero === 0) {
      spazio.textContent = `La copia richiede ${formattaByte(copia)}; non so quanto spazio è libero in Documenti.`;
    } else {
      spazio.textContent = `La copia richiede ${formattaByte(copia)}; in Documenti ne restano liberi ${formattaByte(libero)}.`;
      if (copia > libero && $("copia").checked) {
        spazio.textContent += " Lo spazio non basta: libera spazio o togli la spunta alla copia.";
        spazio.classList.add("scarso");
      }
    }

    let motivo = "";
    if (caselle.length === 0) motivo = "Scegli almeno un elemento da togliere.";
    else if (serveAccettazione() && !$("accetta").checked)
      motivo = "Per continuare, spunta la casella sulle modifiche che andranno perse.";
    $("disinstalla").disabled = motivo !== "";
    $("perche-no").textContent = motivo;
  }

  function disinstalla() {
    if ($("disinstalla").disabled) return;
    invia({
      azione: "disinstalla",
      scelte: { elementi: scelti(), copia: $("copia").checked, accettaPerdita: $("accetta").checked },
    });
  }

  // --- Outcome --------------------------------------------------------------------------

  function righe(id, testi) {
    const riquadro = $(id);
    riquadro.hidden = testi.length === 0;
    riquadro.querySelector("ul").replaceChildren(...testi.map((t) => nodo("li", null, String(t))));
  }

  function fine(e) {
    esito = e;
    righe("esito-tolti", elenco(e.tolti));
    righe("esito-non-tolti", elenco(e.nonTolti));
    righe("esito-da-fare", elenco(e.daFareAMano));
    $("titolo-esito").textContent = elenco(e.nonTolti).length === 0 ?
      "Disinstallazione finita" : "Disinstallazione finita, ma non del tutto";
    $("mostra-copia").hidden = typeof e.copia !== "string";
    $("mostra-registro").hidden = typeof e.registro !== "string";
    $("apri-profili").hidden =
      !elenco(e.daFareAMano).some((t) => /profil/i.test(String(t)));
    mostraVista("esito");
    $("titolo-esito").focus();
  }

  // --- Restore ---------------------------------------------------------------------------

  let ripristino = null;

  // The outcome of an uninstall offers the restore when its record has something to put back.
  function offriRipristino(e) {
    $("ripristina").hidden = e.ripristinabile !== true;
  }

  function ripristinato(e) {
    ripristino = e;
    righe("ripristino-tornati", elenco(e.ripristinati));
    righe("ripristino-non-tornati", elenco(e.nonRipristinati));
    righe("ripristino-da-fare", elenco(e.daFareAMano));
    $("titolo-ripristino").textContent = elenco(e.nonRipristinati).length === 0 ?
      "Ripristino finito" : "Ripristino finito, ma non del tutto";
    $("mostra-registro-ripristino").hidden = typeof e.registro !== "string";
    mostraVista("ripristino");
    $("titolo-ripristino").focus();
  }

  function avviaRipristino() {
    $("titolo-ripristino").tabIndex = -1;
    $("ripristina").addEventListener("click", () => invia({ azione: "ripristina" }));
    $("mostra-registro-ripristino").addEventListener("click", () => {
      if (ripristino && typeof ripristino.registro === "string")
        invia({ azione: "mostra", percorso: ripristino.registro });
    });
    $("ricontrolla-ripristino").addEventListener("click", () => invia({ azione: "controlla" }));
    $("chiudi-ripristino").addEventListener("click", () => invia({ azione: "chiudi" }));
  }

  // --- The program's messages -----------------------------------------------------------

  window.mostra = function (messaggio) {
    if (!messaggio || typeof messaggio !== "object") return;
    $("segno-prova").hidden = messaggio.prova !== true;
    const dati = messaggio.dati && typeof messaggio.dati === "object" ? messaggio.dati : null;
    switch (messaggio.stato) {
      case "controllo": avanzamento("Controllo il Mac…", dati); break;
      case "esecuzione": avanzamento("Disinstallo Tavelo…", dati); break;
      case "riepilogo": if (dati) riepilogo(dati); break;
      case "fine": if (dati) { fine(dati); offriRipristino(dati); } break;
      case "ripristino": avanzamento("Rimetto Tavelo com'era…", dati); break;
      case "ripristinato": if (dati) ripristinato(dati); break;
      default: break;
    }
  };

  function avvia() {
    for (const id of ["titolo-rapporto", "titolo-esito", "titolo-avanzamento"])
      $(id).tabIndex = -1;
    $("copia").addEventListener("change", aggiorna);
    $("accetta").addEventListener("change", aggiorna);
    $("disinstalla").addEventListener("click", disinstalla);
    $("ricontrolla").addEventListener("click", () => invia({ azione: "controlla" }));
    $("ricontrolla-fine").addEventListener("click", () => invia({ azione: "controlla" }));
    $("apri-tavelo").addEventListener("click", () => invia({ azione: "apriTavelo" }));
    $("chiudi").addEventListener("click", () => invia({ azione: "chiudi" }));
    $("apri-profili").addEventListener("click", () => invia({ azione: "apriProfili" }));
    $("mostra-copia").addEventListener("click", () => {
      if (esito && typeof esito.copia === "string") invia({ azione: "mostra", percorso: esito.copia });
    });
    $("mostra-registro").addEventListener("click", () => {
      if (esito && typeof esito.registro === "string")
        invia({ azione: "mostra", percorso: esito.registro });
    });
    avviaRipristino();
    invia({ azione: "controlla" });
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", avvia);
  else avvia();
})();
