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
  let inProva = false;  // the last message's "prova"
  let esito = null;
  let inviate = null;  // the choices of the last uninstall asked for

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

  // "1 operazione", "3 operazioni": the number with the noun in the form it asks for.
  function conteggio(n, singolare, plurale) {
    return Number(n) === 1 ? "1 " + singolare : numero(Number(n) || 0) + " " + plurale;
  }

  // Characters that change how a name reads without being seen (line breaks, tabs, other
  // controls, direction marks and overrides, zero-width and blank letters, soft hyphens,
  // variation selectors, interlinear annotations, tags), and their visible form: "\n", "\t",
  // "\r", "\u202E", "\u{E0041}". Matched by code point (the u flag), so that those beyond
  // U+FFFF are found too.
  const INVISIBILI =
    /[\u0000-\u001f\u007f-\u009f\u00ad\u034f\u061c\u115f\u1160\u17b4\u17b5\u180b-\u180f\u200b-\u200f\u2028-\u202e\u2060-\u206f\u3164\ufe00-\ufe0f\ufeff\uffa0\ufff0-\ufffb\u{1d173}-\u{1d17a}\u{e0000}-\u{e0fff}]/gu;
  const NOMI_BREVI = { "\n": "\\n", "\t": "\\t", "\r": "\\r" };

  function visibile(testo) {
    return String(testo).replace(INVISIBILI, (c) => {
      const codice = c.codePointAt(0).toString(16).toUpperCase();
      return NOMI_BREVI[c] ?? (codice.length > 4 ? "\\u{" + codice + "}" : "\\u" + codice.padStart(4, "0"));
    });
  }

  // Every text a node shows is shown visibly: names come from the disk as they are.
  function nodo(tag, classe, testo) {
    const n = document.createElement(tag);
    if (classe) n.className = classe;
    if (testo !== undefined) n.textContent = visibile(testo);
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

  // Whether a progress message titled `titolo` starts a run of its own.
  function corsaNuova(titolo) {
    return $("vista-avanzamento").hidden || $("titolo-avanzamento").textContent !== titolo;
  }

  // `quota` turns the program's fraction into the share of the bar; none: the fraction itself.
  function avanzamento(titolo, dati, quota) {
    const nuovo = corsaNuova(titolo);
    mostraVista("avanzamento");
    $("titolo-avanzamento").textContent = titolo;
    // The step names the item it works on, whose name comes from the disk.
    if (dati && typeof dati.fase === "string") $("fase").textContent = visibile(dati.fase);
    const frazione = dati && typeof dati.frazione === "string" ? Number(dati.frazione) : NaN;
    const barra = $("barra");
    // Within one run the bar only moves forward: a later step with a smaller fraction (one
    // that was given a band before the steps that ran ahead of it) does not pull it back.
    const prima = nuovo || !barra.hasAttribute("value") ? 0 : barra.value;
    if (Number.isFinite(frazione)) {
      const limitata = Math.min(Math.max(frazione, 0), 1);
      barra.value = Math.max(quota ? quota(limitata) : limitata, prima);
    } else if (nuovo) barra.removeAttribute("value");
  }

  // The uninstall gives each of its steps a band of fractions of its own, the same whatever
  // the choices: a step that does not run (the server on a test home, the copy when it is not
  // wanted) leaves its band unused, and a band keeps its width however much or little its
  // step has to do, so the bar stood still and jumped. The page knows from the choices which steps
  // run and how much each has to do, and shares the bar among those in proportion. Each
  // fraction says what was done before its step began (in the copy, the bytes copied so
  // far), so the bar is never ahead of the run. The bands in the order the steps run: the
  // keychain's lies before the profiles' although its step comes after the Trash.
  const PASSI = [
    { nome: "chiusura", da: 0.02, a: 0.05 },
    { nome: "copia", da: 0.05, a: 0.4 },
    { nome: "server", da: 0.42, a: 0.73 },
    { nome: "profili", da: 0.8, a: 0.81 },
    { nome: "preferenze", da: 0.81, a: 0.82 },
    { nome: "cestino", da: 0.82, a: 0.97 },
    { nome: "portachiavi", da: 0.75, a: 0.8 },
    { nome: "registro", da: 0.98, a: 1 },
  ];
  // What weighs as much as moving one item to the Trash (a rename, and the restore record
  // written again): copying 10 MB; making and closing the copy weighs as one move, the
  // server's removal (Docker and its script) as ten. The copy says its bytes only, so its
  // weight is in bytes.
  const BYTE_PER_PASSO = 10e6;
  const PESO_SERVER = 10;

  // Whether the uninstall moves the item to the Trash: apps, data and leftovers with a path,
  // and the server's apps.
  function vaNelCestino(e) {
    return (typeof e.percorso === "string" && ["app", "dati", "resti"].includes(e.gruppo)) ||
           (e.gruppo === "server" && String(e.id).startsWith("app:"));
  }

  // How much each step of the uninstall of `scelte` has to do, in moves to the Trash.
  function pesiDisinstallazione(r, scelte, prova) {
    const presi = new Set(elenco(scelte.elementi).map(String));
    const scelti = elenco(r.elementi).filter((e) => presi.has(String(e.id)));
    const dati = scelti.filter((e) => e.gruppo === "dati");
    const byte = dati.reduce((s, e) => s + Math.max(Number(e.byte) || 0, 0), 0);
    return {
      chiusura: 1,
      copia: scelte.copia === true && dati.length > 0 ? 1 + byte / BYTE_PER_PASSO : 0,
      server: presi.has("server") && !prova ? PESO_SERVER : 0,
      profili: 1 + scelti.filter((e) => e.gruppo === "profili").length,
      preferenze: 1,
      cestino: scelti.filter(vaNelCestino).length,
      portachiavi: 1,
      registro: 1,
    };
  }

  // The share of the run's work done when the uninstall says `frazione`: the steps before
  // its band, and the part of its own step that the band says is done.
  function quotaFatta(frazione, pesi) {
    if (frazione >= 1) return 1;
    const passo = PASSI.filter((p) => p.da <= frazione).sort((x, y) => y.da - x.da)[0];
    if (!passo) return 0;
    const totale = PASSI.reduce((s, p) => s + pesi[p.nome], 0);
    const prima = PASSI.slice(0, PASSI.indexOf(passo)).reduce((s, p) => s + pesi[p.nome], 0);
    const dentro = Math.min((frazione - passo.da) / (passo.a - passo.da), 1);
    return (prima + pesi[passo.nome] * dentro) / totale;
  }

  // The uninstall's progress. Its bar is shared by the steps of the choices sent for it,
  // weighed when it starts; without choices (none sent) it shows the fraction itself.
  const TITOLO_ESECUZIONE = "Disinstallo Tavelo…";
  let pesi = null;
  function esecuzione(messaggio, dati) {
    if (corsaNuova(TITOLO_ESECUZIONE))
      pesi = rapporto && inviate ? pesiDisinstallazione(rapporto, inviate, messaggio.prova === true) : null;
    avanzamento(TITOLO_ESECUZIONE, dati, pesi ? (f) => quotaFatta(f, pesi) : null);
  }

  // --- Report ---------------------------------------------------------------------------

  function modificheDi(c) {
    return (Number(c.modificheCrm) || 0) + (Number(c.postaDaInviare) || 0) + (Number(c.operazioniPosta) || 0);
  }

  // The items of the report that are ticked.
  function elementiScelti(r) {
    const presi = new Set(scelti());
    return elenco(r.elementi).filter((e) => presi.has(String(e.id)));
  }

  // Whether `file` is `cartella` or lies below it.
  function dentro(file, cartella) {
    const c = cartella.length > 1 ? cartella.replace(/\/+$/, "") : cartella;
    return c !== "" && (file === c || file.startsWith(c.endsWith("/") ? c : c + "/"));
  }

  // The queues that the ticked items hold, and so put at risk: each lies inside a ticked
  // item, or needs the key of the ticked keychain items (encrypted, or not read); a queue
  // whose file is not known is held by any choice. The others stay where they are.
  function codeInCausa(r) {
    const presi = elementiScelti(r);
    if (presi.length === 0) return [];
    const cartelle = presi.filter((e) => typeof e.percorso === "string").map((e) => e.percorso);
    const portachiavi = presi.some((e) => e.gruppo === "portachiavi");
    return elenco(r.code).filter((c) => typeof c.file !== "string" || c.file === "" ||
      cartelle.some((d) => dentro(c.file, d)) ||
      (portachiavi && (typeof c.codiceRecupero === "string" || !c.letto)));
  }

  // Whether the choice loses unsent changes, or a queue whose content is not known.
  function serveAccettazione() {
    return rapporto !== null &&
      codeInCausa(rapporto).some((c) => !c.letto || modificheDi(c) > 0);
  }

  function scelti() {
    return Array.from(document.querySelectorAll("#gruppi input[type=checkbox]:checked"))
      .map((c) => c.dataset.id);
  }

  // Which folder of the Library holds a local-data item, read from its path
  // (…/Library/<cartella>/<item>); empty when the path is not of that form.
  const TIPI_CARTELLA = {
    "Containers": "Contenitore dell'app",
    "Group Containers": "Contenitore di gruppo",
  };

  function tipoCartella(percorso) {
    if (typeof percorso !== "string") return "";
    const parti = percorso.split("/");
    if (parti.length < 4 || parti.at(-3) !== "Library" || parti.at(-2) === "") return "";
    return TIPI_CARTELLA[parti.at(-2)] ?? parti.at(-2);
  }

  // What a run on a test home leaves alone, though ticked: the server, and Docker with it.
  function saltatoNellaProva(e) {
    return e.id === "server" || e.id === "docker";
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
    const intestazione = nodo("span", "intestazione");
    intestazione.append(nodo("span", "titolo", String(e.titolo ?? "")));
    const tipo = e.gruppo === "dati" ? tipoCartella(e.percorso) : "";
    if (tipo) intestazione.append(nodo("span", "tipo-cartella", tipo));
    prima.append(intestazione);
    if (Number(e.byte) > 0) prima.append(nodo("span", "dimensione", formattaByte(e.byte)));
    testo.append(prima);
    if (e.dettaglio) testo.append(nodo("span", "dettaglio", String(e.dettaglio)));
    if (typeof e.percorso === "string") testo.append(nodo("span", "percorso", e.percorso));
    if (inProva && saltatoNellaProva(e)) {
      casella.dataset.saltato = "true";
      testo.append(nodo("span", "saltato",
        "Nella prova il server non viene tolto: resta com'è, anche se è spuntato."));
    }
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
        `${conteggio(c.modificheCrm, "modifica ai dati", "modifiche ai dati")}, ` +
        `${conteggio(c.postaDaInviare, "messaggio da inviare", "messaggi da inviare")}, ` +
        `${conteggio(c.operazioniPosta, "operazione di posta in sospeso", "operazioni di posta in sospeso")}.`));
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

  // True when the ticked safety copy takes every queue that holds unsent changes or could
  // not be read: each lies inside a ticked local-data folder.
  function codeNellaCopia(r) {
    if (!$("copia").checked) return false;
    const cartelle = elementiScelti(r)
      .filter((e) => e.gruppo === "dati" && typeof e.percorso === "string")
      .map((e) => e.percorso);
    const inCausa = codeInCausa(r).filter((c) => !c.letto || modificheDi(c) > 0);
    return inCausa.length > 0 && inCausa.every((c) =>
      typeof c.file === "string" && cartelle.some((d) => dentro(c.file, d)));
  }

  function testoPerdita(r) {
    const parti = [];
    const inCausa = codeInCausa(r);
    const n = inCausa.reduce((s, c) => s + modificheDi(c), 0);
    const illeggibili = inCausa.filter((c) => !c.letto).length;
    if (codeNellaCopia(r)) {
      if (n > 0)
        parti.push(n === 1 ? "1 modifica non è ancora arrivata al server." :
          `${numero(n)} modifiche non sono ancora arrivate al server.`);
      if (illeggibili > 0)
        parti.push(illeggibili === 1 ? "Una coda di modifiche non si è potuta leggere." :
          `${numero(illeggibili)} code di modifiche non si sono potute leggere.`);
      parti.push("La copia di sicurezza conserva i file dei database, ma quelle modifiche " +
                 "non arriveranno mai al server.");
      return parti.join(" ");
    }
    if (n > 0)
      parti.push(n === 1 ? "1 modifica non è ancora arrivata al server e andrà persa." :
        `${numero(n)} modifiche non sono ancora arrivate al server e andranno perse.`);
    if (illeggibili === 1)
      parti.push("Una coda di modifiche non si è potuta leggere: quello che contiene, " +
                 "se non è ancora arrivato al server, andrà perso.");
    else if (illeggibili > 1)
      parti.push(`${numero(illeggibili)} code di modifiche non si sono potute leggere: quello ` +
                 "che contengono, se non è ancora arrivato al server, andrà perso.");
    return parti.join(" ");
  }

  function riepilogo(r) {
    rapporto = r;
    const elementi = elenco(r.elementi);
    $("riassunto").textContent = elementi.length === 0 ?
      "Non ho trovato niente di Tavelo su questo Mac." :
      `Ho trovato ${conteggio(elementi.length, "elemento", "elementi")} di ` +
      "Tavelo. Quelli spuntati verranno tolti: app e dati vanno nel Cestino.";

    const aperte = elenco(r.taveloAncoraAperta);
    $("aperte").hidden = aperte.length === 0;
    $("aperte-elenco").textContent = "Ancora aperte: " + aperte.map(visibile).join(", ") + ".";

    const avvisi = elenco(r.avvisi);
    $("avvisi").hidden = avvisi.length === 0;
    $("avvisi-elenco").replaceChildren(...avvisi.map((a) => nodo("li", null, String(a))));

    gruppi(r);

    const code = elenco(r.code);
    $("code").hidden = code.length === 0;
    $("code-elenco").replaceChildren(...code.map(coda));
    // What the recovery codes are for, said once under the list.
    const codici = code.filter((c) => typeof c.codiceRecupero === "string").length;
    $("nota-recupero").hidden = codici === 0;
    $("nota-recupero").textContent = codici === 1 ?
      "Il codice di recupero è la chiave del database cifrato. La disinstallazione toglie le voci " +
      "di Tavelo dal Portachiavi: senza il codice, la copia di quel database non si potrà più " +
      "aprire. Conservalo fuori da questo Mac, per esempio in un gestore di password." :
      "I codici di recupero sono le chiavi dei database cifrati. La disinstallazione toglie le " +
      "voci di Tavelo dal Portachiavi: senza i codici, le copie di quei database non si potranno " +
      "più aprire. Conservali fuori da questo Mac, per esempio in un gestore di password.";
    // The first recovery code can be copied from the keyboard too.
    const primoCodice = document.querySelector("#code-elenco button");
    if (primoCodice) {
      primoCodice.accessKey = "k";
      scorciatoia(primoCodice);
    }

    $("perdita").hidden = true;
    $("accetta").checked = false;
    $("apri-tavelo").hidden = !elementi.some((e) => e.gruppo === "app");

    $("apri-tavelo-stato").textContent = "";
    mostraVista("rapporto");
    aggiorna();
    $("titolo-rapporto").focus();
  }

  function aggiorna() {
    if (rapporto === null) return;
    const caselle = Array.from(document.querySelectorAll("#gruppi input[type=checkbox]:checked"));
    // What the run leaves alone though ticked is not counted as going.
    const daTogliere = caselle.filter((c) => c.dataset.saltato !== "true");
    const byte = daTogliere.reduce((s, c) => s + Number(c.dataset.byte), 0);
    $("totale").textContent = caselle.length === 0 ? "Nessun elemento scelto." :
      `Da togliere: ${conteggio(daTogliere.length, "elemento", "elementi")}, ` +
      `${formattaByte(byte)} in tutto.` +
      (daTogliere.length < caselle.length ? " Il server resta: è una prova." : "");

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

    // The ticks decide which queues are at risk: the warning, and its acceptance, only when
    // some are. An acceptance given for another choice does not hold for a new risk.
    const rischio = serveAccettazione();
    if (rischio && $("perdita").hidden) $("accetta").checked = false;
    $("perdita").hidden = !rischio;
    const nellaCopia = codeNellaCopia(rapporto);
    $("perdita-titolo").textContent = nellaCopia ?
      "Attenzione: modifiche che non arriveranno al server" : "Attenzione: dati che andranno persi";
    $("perdita-testo").textContent = testoPerdita(rapporto);

    let motivo = "";
    let allaCasella = false;
    if (caselle.length === 0) motivo = "Scegli almeno un elemento da togliere.";
    else if (rischio && !$("accetta").checked) {
      motivo = "Per continuare, spunta la casella sulle modifiche che andranno perse.";
      allaCasella = true;
    }
    $("disinstalla").disabled = motivo !== "";
    // The hint about the acceptance takes the user to the box, however far down it lies.
    if (allaCasella) {
      const vai = nodo("button", "collegamento", motivo);
      vai.type = "button";
      vai.addEventListener("click", portaAllAccettazione);
      $("perche-no").replaceChildren(vai);
    } else $("perche-no").textContent = motivo;
  }

  function portaAllAccettazione() {
    $("perdita").scrollIntoView({ block: "center" });
    $("accetta").focus({ preventScroll: true });
  }

  function disinstalla() {
    if ($("disinstalla").disabled) return;
    inviate = { elementi: scelti(), copia: $("copia").checked,
                accettaPerdita: !$("perdita").hidden && $("accetta").checked };
    invia({ azione: "disinstalla", scelte: inviate });
  }

  // --- Outcome --------------------------------------------------------------------------

  function righe(id, testi) {
    const riquadro = $(id);
    riquadro.hidden = testi.length === 0;
    riquadro.querySelector("ul").replaceChildren(...testi.map((t) => nodo("li", null, String(t))));
  }

  // Bytes that went to the Trash, by the report's sizes: each chosen item whose line
  // ("title — last name of its path") is among those removed. Items with the same line share
  // its occurrences, counted with the smallest sizes, so that the sum never overstates.
  function byteNelCestino(r, scelte, tolti) {
    if (!r || !scelte) return 0;
    const presi = new Set(elenco(scelte.elementi).map(String));
    const perRiga = new Map();
    for (const e of elenco(r.elementi)) {
      if (!presi.has(String(e.id)) || typeof e.percorso !== "string" || !vaNelCestino(e)) continue;
      const riga = e.titolo + " — " + e.percorso.replace(/\/+$/, "").split("/").at(-1);
      perRiga.set(riga, [...(perRiga.get(riga) ?? []), Number(e.byte) || 0]);
    }
    let byte = 0;
    for (const [riga, dimensioni] of perRiga) {
      const volte = tolti.filter((t) => t === riga).length;
      byte += dimensioni.sort((a, b) => a - b).slice(0, volte).reduce((s, b) => s + b, 0);
    }
    return byte;
  }

  function fine(e) {
    esito = e;
    const cestino = byteNelCestino(rapporto, inviate, elenco(e.tolti).map(String));
    $("esito-cestino").hidden = cestino === 0;
    $("esito-cestino").textContent = `Nel Cestino: ${formattaByte(cestino)}. Lo spazio torna ` +
      "libero quando svuoti il Cestino.";
    $("esito-copia").hidden = typeof e.copia !== "string";
    $("esito-copia-percorso").textContent = typeof e.copia === "string" ? visibile(e.copia) : "";
    righe("esito-tolti", elenco(e.tolti));
    righe("esito-non-tolti", elenco(e.nonTolti));
    righe("esito-da-fare", elenco(e.daFareAMano));
    $("titolo-esito").textContent = elenco(e.nonTolti).length === 0 ?
      "Disinstallazione finita" : "Disinstallazione finita, ma non del tutto";
    $("mostra-copia").hidden = typeof e.copia !== "string";
    $("mostra-registro").hidden = typeof e.registro !== "string";
    $("apri-profili").hidden =
      !elenco(e.daFareAMano).some((t) => /profil/i.test(String(t)));
    $("esito-stato").textContent = "";
    mostraVista("esito");
    $("titolo-esito").focus();
  }

  // What a button that asks the system to show a file says it did: the system does not
  // answer, so the page says where the file is, for when nothing opens.
  function apro(stato, che, percorso) {
    $(stato).textContent = `Apro ${che} nel Finder… Se non si apre, è in ${visibile(percorso)}`;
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
    $("ripristino-stato").textContent = "";
    mostraVista("ripristino");
    $("titolo-ripristino").focus();
  }

  function avviaRipristino() {
    $("titolo-ripristino").tabIndex = -1;
    $("ripristina").addEventListener("click", () => invia({ azione: "ripristina" }));
    $("mostra-registro-ripristino").addEventListener("click", () => {
      if (ripristino && typeof ripristino.registro === "string") {
        invia({ azione: "mostra", percorso: ripristino.registro });
        apro("ripristino-stato", "il registro", ripristino.registro);
      }
    });
    $("ricontrolla-ripristino").addEventListener("click", () => invia({ azione: "controlla" }));
    $("chiudi-ripristino").addEventListener("click", () => invia({ azione: "chiudi" }));
  }

  // --- Access keys ----------------------------------------------------------------------

  // Shows an element's access key as the platform does: on the Mac (Control-Option and the
  // key) in its tooltip only; elsewhere (Alt and the key) also with the letter underlined in
  // its label, when the label has that letter.
  function scorciatoia(elemento) {
    const tasto = elemento.accessKey;
    if (!tasto) return;
    const mac = /^Mac/.test(navigator.platform);
    elemento.title = "Scorciatoia: " + (mac ? "⌃⌥" : "Alt+") + tasto.toUpperCase();
    const etichetta = elemento.matches("input") ? elemento.closest("label") : elemento;
    if (etichetta && etichetta !== elemento) etichetta.title = elemento.title;
    if (mac || !etichetta) return;
    const camminatore = document.createTreeWalker(etichetta, NodeFilter.SHOW_TEXT);
    for (let t = camminatore.nextNode(); t; t = camminatore.nextNode()) {
      const i = t.data.toLowerCase().indexOf(tasto.toLowerCase());
      if (i < 0) continue;
      const lettera = t.splitText(i);
      lettera.splitText(1);
      const segno = nodo("span", "tasto");
      lettera.replaceWith(segno);
      segno.append(lettera);
      return;
    }
  }

  // --- The program's messages -----------------------------------------------------------

  window.mostra = function (messaggio) {
    if (!messaggio || typeof messaggio !== "object") return;
    $("segno-prova").hidden = messaggio.prova !== true;
    inProva = messaggio.prova === true;
    const dati = messaggio.dati && typeof messaggio.dati === "object" ? messaggio.dati : null;
    switch (messaggio.stato) {
      case "controllo": avanzamento("Controllo il Mac…", dati); break;
      case "esecuzione": esecuzione(messaggio, dati); break;
      case "riepilogo": if (dati) riepilogo(dati); break;
      case "fine": if (dati) { fine(dati); offriRipristino(dati); } break;
      case "ripristino": avanzamento("Rimetto Tavelo com'era…", dati); break;
      case "ripristinato": if (dati) ripristinato(dati); break;
      default: break;
    }
  };

  function avvia() {
    // The program marks a test home's page before it loads: the mark is there from the start.
    $("segno-prova").hidden = document.documentElement.dataset.prova !== "true";
    for (const id of ["titolo-rapporto", "titolo-esito", "titolo-avanzamento"])
      $(id).tabIndex = -1;
    for (const e of document.querySelectorAll("[accesskey]")) scorciatoia(e);
    $("copia").addEventListener("change", aggiorna);
    $("accetta").addEventListener("change", aggiorna);
    $("disinstalla").addEventListener("click", disinstalla);
    $("ricontrolla").addEventListener("click", () => invia({ azione: "controlla" }));
    $("ricontrolla-fine").addEventListener("click", () => invia({ azione: "controlla" }));
    $("apri-tavelo").addEventListener("click", () => {
      invia({ azione: "apriTavelo" });
      $("apri-tavelo-stato").textContent = inProva ?
        "Apro Tavelo… In una casa di prova l'app è quella della prova: se non si apre " +
        "niente, è normale." :
        "Apro Tavelo… Se non si apre, aprila dalla cartella Applicazioni.";
    });
    $("chiudi").addEventListener("click", () => invia({ azione: "chiudi" }));
    $("apri-profili").addEventListener("click", () => invia({ azione: "apriProfili" }));
    $("mostra-copia").addEventListener("click", () => {
      if (esito && typeof esito.copia === "string") {
        invia({ azione: "mostra", percorso: esito.copia });
        apro("esito-stato", "la copia di sicurezza", esito.copia);
      }
    });
    $("mostra-registro").addEventListener("click", () => {
      if (esito && typeof esito.registro === "string") {
        invia({ azione: "mostra", percorso: esito.registro });
        apro("esito-stato", "il registro", esito.registro);
      }
    });
    avviaRipristino();
    invia({ azione: "controlla" });
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", avvia);
  else avvia();
})();
