// The interface page in headless Chromium, with a stand-in for the program's message handler,
// fed with the report and outcome that the built program printed for a fresh demo home.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, existsSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { ESEGUIBILE, RISORSE, SORGENTI } = process.env;

function cromo() {
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    return "";
  }
}

let playwright;
try {
  playwright = require("playwright-core");
} catch {
  playwright = null;
}
if (!playwright || !cromo() || !ESEGUIBILE) {
  console.log("SKIP: playwright-core, chromium or the built program missing");
  process.exit(77);
}

const AZIONI = new Set(["controlla", "disinstalla", "ripristina", "apriTavelo", "copia", "apriProfili", "mostra", "chiudi"]);
let cartella, browser, rapporto, esito, ripristino;
const pagina = pathToFileURL(join(RISORSE, "disinstalla.html")).href;

before(async () => {
  cartella = mkdtempSync(join(tmpdir(), "pagina-"));
  const casa = join(cartella, "casa");
  // stderr is kept, so that a failing generator says why.
  try {
    execFileSync("bash", [join(SORGENTI, "demo/crea-casa-prova.sh"), casa], { stdio: ["ignore", "ignore", "pipe"] });
  } catch (e) {
    throw new Error("crea-casa-prova.sh: " + String(e.stderr));
  }
  const ambiente = { ...process.env, TAVELO_DISINSTALLA_CASA: casa, HOME: cartella };
  rapporto = JSON.parse(execFileSync(ESEGUIBILE, ["--controlla"], { env: ambiente, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }));
  esito = JSON.parse(execFileSync(ESEGUIBILE, ["--esegui-prova"], { env: ambiente, encoding: "utf8" }));
  // The restore's real outcome when the run left its record; without one it prints nothing.
  let uscita;
  try {
    uscita = execFileSync(ESEGUIBILE, ["--ripristina"], { env: ambiente, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch (e) {
    uscita = String(e.stdout ?? "");
  }
  ripristino = uscita.trim() === "" ? null : JSON.parse(uscita);
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  browser = await playwright.chromium.launch({ executablePath: cromo(), args, headless: true });
});

after(async () => {
  if (browser) await browser.close();
  if (cartella) rmSync(cartella, { recursive: true, force: true });
});

// A page with the stand-in handler; every request and every error is kept for the checks.
// With `ponte`, no handler is visible to the page, as on Linux, where the program's own script
// takes the page's "tavelo" events on its window; the stand-in keeps what they carry. With
// `segnata`, the document element is marked data-prova="true" as soon as it exists, before any
// script of the page runs, as the program's own script does on a test home.
async function apri({ schema = "light", ponte = false, mac = false, segnata = false, viewport } = {}) {
  const contesto = await browser.newContext({ colorScheme: schema, ...(viewport ? { viewport } : {}) });
  if (mac) await contesto.addInitScript(() => Object.defineProperty(navigator, "platform", { get: () => "MacIntel" }));
  if (segnata) await contesto.addInitScript(() => {
    const segna = () => document.documentElement.setAttribute("data-prova", "true");
    if (document.documentElement) segna();
    else new MutationObserver((_, o) => { if (document.documentElement) { segna(); o.disconnect(); } })
      .observe(document, { childList: true });
  });
  await contesto.addInitScript((ponte) => {
    window.__inviati = [];
    window.__dettagli = [];
    if (ponte) {
      window.addEventListener("tavelo", (e) => {
        window.__dettagli.push(typeof e.detail);
        window.__inviati.push(JSON.parse(e.detail));
      });
    } else {
      window.webkit = { messageHandlers: { tavelo: { postMessage: (m) => window.__inviati.push(JSON.parse(JSON.stringify(m))) } } };
    }
  }, ponte);
  const p = await contesto.newPage();
  p.richieste = [];
  p.errori = [];
  p.on("request", (r) => p.richieste.push(r.url()));
  p.on("pageerror", (e) => p.errori.push(String(e)));
  p.on("console", (m) => { if (m.type() === "error") p.errori.push(m.text()); });
  await p.goto(pagina);
  await p.waitForFunction(() => window.__inviati.length > 0);
  return p;
}

const inviati = (p) => p.evaluate(() => window.__inviati);
const mostra = (p, m) => p.evaluate((m) => window.mostra(m), m);
const svuota = (p) => p.evaluate(() => { window.__inviati.length = 0; });
const testo = (p, sel) => p.locator(sel).innerText();

// A path inside the client's container, the folder of the demo report that holds its queues.
function nelContenitore(nome) {
  const c = rapporto.elementi.find((e) => e.gruppo === "dati" && e.percorso.endsWith("/Containers/com.kelvart.tavelo"));
  return c.percorso + "/Data/Documents/" + nome;
}

function conCoda(r, coda) {
  return { ...structuredClone(r), code: [...structuredClone(r.code), coda] };
}

test("all'apertura chiede un controllo e carica solo file locali", async () => {
  const p = await apri();
  assert.deepEqual(await inviati(p), [{ azione: "controlla" }]);
  assert.ok(await p.locator("#vista-avanzamento").isVisible());
  assert.ok(p.richieste.length >= 3);
  for (const r of p.richieste) assert.match(r, /^file:/);
  assert.deepEqual(p.errori, []);
  const csp = await p.locator('meta[http-equiv="Content-Security-Policy"]').getAttribute("content");
  assert.match(csp, /default-src 'none'/);
  assert.match(csp, /connect-src 'none'/);
  await p.context().close();
});

test("l'avanzamento mostra fase e barra, e il segno della casa di prova", async () => {
  const p = await apri();
  assert.equal(await p.locator("#segno-prova").isVisible(), false);
  await mostra(p, { stato: "controllo", prova: true, dati: { fase: "Comincio il controllo…" } });
  assert.equal(await p.locator("#barra").getAttribute("value"), null);  // no fraction yet
  await mostra(p, { stato: "controllo", prova: true, dati: { fase: "Cerco le app di Tavelo…", frazione: "0.05" } });
  assert.equal(await testo(p, "#fase"), "Cerco le app di Tavelo…");
  assert.equal(await p.locator("#barra").evaluate((b) => b.value), 0.05);
  assert.ok(await p.locator("#segno-prova").isVisible());
  await mostra(p, { stato: "esecuzione", prova: false, dati: { fase: "Fatto.", frazione: "1.0" } });
  assert.equal(await p.locator("#barra").evaluate((b) => b.value), 1);
  assert.equal(await testo(p, "#titolo-avanzamento"), "Disinstallo Tavelo…");
  assert.equal(await p.locator("#segno-prova").isVisible(), false);
  await p.context().close();
});

test("il rapporto vero si vede raggruppato, spuntato come dice selezionato", async () => {
  const p = await apri();
  await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
  assert.ok(rapporto.elementi.length > 0);
  const caselle = p.locator("#gruppi input[type=checkbox]");
  assert.equal(await caselle.count(), rapporto.elementi.length);
  const ordine = ["app", "dati", "portachiavi", "profili", "server", "resti"];
  const gruppi = await p.locator("#gruppi fieldset").evaluateAll((f) => f.map((x) => x.dataset.gruppo));
  assert.deepEqual(gruppi, ordine.filter((g) => rapporto.elementi.some((e) => e.gruppo === g)));
  const righe = await p.locator("#gruppi li").evaluateAll((li) => li.map((x) => {
    const c = x.querySelector("input");
    return { id: c.dataset.id, spuntato: c.checked, testo: x.innerText };
  }));
  for (const e of rapporto.elementi) {
    const riga = righe.find((x) => x.id === e.id);
    assert.ok(riga, e.id);
    assert.equal(riga.spuntato, e.selezionato, e.id);
    assert.ok(riga.testo.includes(e.titolo), e.titolo);
    if (e.dettaglio) assert.ok(riga.testo.includes(e.dettaglio), e.dettaglio);
    if (e.percorso) assert.ok(riga.testo.includes(e.percorso), e.percorso);
  }
  // On a test home the ticked server stays, and is not counted as going.
  const scelti = rapporto.elementi.filter((e) => e.selezionato && e.id !== "server" && e.id !== "docker");
  assert.match(await testo(p, "#totale"), new RegExp(`^Da togliere: ${scelti.length} elementi, .* Il server resta: è una prova\\.$`));
  assert.equal((await p.locator("#code-elenco li").count()), rapporto.code.length);
  if (rapporto.spazioCopia > 0) assert.match(await testo(p, "#spazio"), /^La copia richiede /);
  assert.equal(await p.locator("#aperte").isVisible(), rapporto.taveloAncoraAperta.length > 0);
  assert.equal(await p.locator("#avvisi li").count(), rapporto.avvisi.length);
  assert.deepEqual(p.errori, []);
  await p.context().close();
});

test("le dimensioni sono scritte all'italiana e i testi non diventano markup", async () => {
  const p = await apri();
  const voce = (id, byte, titolo = id) => ({ id, gruppo: "resti", titolo, dettaglio: "", byte, selezionato: false });
  const r = { ...structuredClone(rapporto), elementi: [
    voce("a", 850), voce("b", 12345), voce("c", 1234567), voce("d", 3450000000),
    voce("e", 7, '<img src="x" id="iniettato">'),
  ] };
  await mostra(p, { stato: "riepilogo", prova: true, dati: r });
  const dimensioni = await p.locator("#gruppi .dimensione").allInnerTexts();
  assert.deepEqual(dimensioni, ["850 byte", "12 kB", "1,2 MB", "3,45 GB", "7 byte"]);
  assert.equal(await p.locator("#iniettato").count(), 0);
  assert.ok((await testo(p, "#gruppi")).includes('<img src="x" id="iniettato">'));
  await p.context().close();
});

test("con modifiche non inviate il pulsante aspetta l'accettazione", async () => {
  const p = await apri();
  const r = conCoda(rapporto, { file: nelContenitore("valmoreto_local_3.sqlite"), letto: true, modificheCrm: 3, postaDaInviare: 1, operazioniPosta: 0 });
  await mostra(p, { stato: "riepilogo", prova: true, dati: r });
  await svuota(p);
  assert.ok(await p.locator("#perdita").isVisible());
  assert.match(await testo(p, "#perdita-testo"), /modifiche non sono ancora arrivate al server/);
  assert.ok(await p.locator("#disinstalla").isDisabled());
  await p.locator("#disinstalla").click({ force: true });
  assert.deepEqual(await inviati(p), []);

  // With the keyboard: tick the acceptance, untick the copy, press the button.
  await p.focus("#accetta");
  await p.keyboard.press("Space");
  await p.focus("#copia");
  await p.keyboard.press("Space");
  assert.ok(await p.locator("#disinstalla").isEnabled());
  await p.focus("#disinstalla");
  await p.keyboard.press("Enter");
  const ids = rapporto.elementi.filter((e) => e.selezionato).map((e) => e.id).sort();
  const posta = await inviati(p);
  assert.equal(posta.length, 1);
  posta[0].scelte.elementi.sort();
  assert.deepEqual(posta, [{ azione: "disinstalla", scelte: { elementi: ids, copia: false, accettaPerdita: true } }]);
  await p.context().close();
});

test("una coda non letta chiede anch'essa l'accettazione, e il codice si copia", async () => {
  const p = await apri();
  const r = conCoda(rapporto, { file: nelContenitore("valmoreto_local_2.sqlite"), letto: false, modificheCrm: 0, postaDaInviare: 0, operazioniPosta: 0,
                                spiegazione: "Il database è cifrato e la chiave non c'è.", codiceRecupero: "ABCD-EFGH" });
  await mostra(p, { stato: "riepilogo", prova: true, dati: r });
  await svuota(p);
  assert.ok(await p.locator("#perdita").isVisible());
  assert.match(await testo(p, "#perdita-testo"), /2 code di modifiche non si sono potute leggere/);
  assert.ok((await testo(p, "#code-elenco")).includes("Il database è cifrato e la chiave non c'è."));
  assert.ok(await p.locator("#disinstalla").isDisabled());
  await p.getByRole("button", { name: "Copia il codice" }).last().click();
  assert.deepEqual(await inviati(p), [{ azione: "copia", testo: "ABCD-EFGH" }]);
  await p.context().close();
});

test("senza perdite il pulsante è pronto; senza scelte no", async () => {
  const p = await apri();
  const r = { ...structuredClone(rapporto), code: [] };
  await mostra(p, { stato: "riepilogo", prova: true, dati: r });
  await svuota(p);
  assert.equal(await p.locator("#perdita").isVisible(), false);
  assert.ok(await p.locator("#disinstalla").isEnabled());
  for (const c of await p.locator("#gruppi input").all()) await c.uncheck();
  assert.ok(await p.locator("#disinstalla").isDisabled());
  assert.equal(await testo(p, "#perche-no"), "Scegli almeno un elemento da togliere.");
  const primo = p.locator("#gruppi input").first();
  await primo.check();
  await p.locator("#disinstalla").click();
  const id = await primo.getAttribute("data-id");
  assert.deepEqual(await inviati(p), [{ azione: "disinstalla", scelte: { elementi: [id], copia: true, accettaPerdita: false } }]);
  await p.locator("#ricontrolla").click();
  assert.deepEqual((await inviati(p)).at(-1), { azione: "controlla" });
  await p.context().close();
});

test("l'esito vero si vede con i suoi pulsanti", async () => {
  const p = await apri();
  await mostra(p, { stato: "fine", prova: true, dati: esito });
  await svuota(p);
  assert.ok(await p.locator("#vista-esito").isVisible());
  for (const riga of esito.tolti) assert.ok((await testo(p, "#esito-tolti")).includes(riga));
  for (const riga of esito.daFareAMano) assert.ok((await testo(p, "#esito-da-fare")).includes(riga));
  assert.equal(await p.locator("#esito-non-tolti").isVisible(), esito.nonTolti.length > 0);
  assert.equal(await p.locator("#apri-profili").isVisible(), false);
  assert.equal(typeof esito.registro, "string");
  await p.locator("#mostra-registro").click();
  if (typeof esito.copia === "string") await p.locator("#mostra-copia").click();
  await p.locator("#ricontrolla-fine").click();
  await p.locator("#chiudi").click();
  const attesi = [{ azione: "mostra", percorso: esito.registro }];
  if (typeof esito.copia === "string") attesi.push({ azione: "mostra", percorso: esito.copia });
  attesi.push({ azione: "controlla" }, { azione: "chiudi" });
  assert.deepEqual(await inviati(p), attesi);
  await p.context().close();
});

test("i profili tra le cose da fare aprono le impostazioni", async () => {
  const p = await apri();
  const e = { tolti: [], nonTolti: ["Tavelo — Tavelo.app: non si è potuta spostare"],
              daFareAMano: ["Togli i profili di Tavelo da Impostazioni di Sistema › Generali › Gestione dispositivi."] };
  await mostra(p, { stato: "fine", prova: false, dati: e });
  await svuota(p);
  assert.equal(await p.locator("#mostra-copia").isVisible(), false);
  assert.equal(await p.locator("#mostra-registro").isVisible(), false);
  assert.ok(await p.locator("#esito-non-tolti").isVisible());
  await p.locator("#apri-profili").click();
  assert.deepEqual(await inviati(p), [{ azione: "apriProfili" }]);
  await p.context().close();
});

test("l'esito offre di rimettere tutto com'era solo quando si può", async () => {
  const p = await apri();
  await mostra(p, { stato: "fine", prova: true, dati: { ...esito, ripristinabile: false } });
  assert.equal(await p.locator("#ripristina").isVisible(), false);
  await mostra(p, { stato: "fine", prova: true, dati: { ...esito, ripristinabile: true } });
  await svuota(p);
  assert.equal(await testo(p, "#ripristina"), "Rimetti tutto com'era…");
  await p.locator("#ripristina").click();
  assert.deepEqual(await inviati(p), [{ azione: "ripristina" }]);
  await mostra(p, { stato: "fine", prova: true, dati: { ...esito, ripristinabile: "true" } });
  assert.equal(await p.locator("#ripristina").isVisible(), false);
  await mostra(p, { stato: "ripristino", prova: true, dati: { fase: "Rimetto al suo posto: Tavelo…", frazione: "0.5" } });
  assert.ok(await p.locator("#vista-avanzamento").isVisible());
  assert.equal(await testo(p, "#titolo-avanzamento"), "Rimetto Tavelo com'era…");
  assert.equal(await testo(p, "#fase"), "Rimetto al suo posto: Tavelo…");
  assert.equal(await p.locator("#barra").evaluate((b) => b.value), 0.5);
  assert.deepEqual(p.errori, []);
  await p.context().close();
});

test("il ripristino si vede nella forma dell'esito, con testi mai markup", async () => {
  const p = await apri();
  const e = ripristino ?? {
    ripristinati: ["Tavelo — di nuovo in /casa/Applications/Tavelo.app", '<img src="x" id="iniettato">'],
    nonRipristinati: [],
    daFareAMano: ["Non si puo' ripristinare: Server Tavelo. Installa di nuovo il server."],
    record: "/casa/Documents/Disinstallazione Tavelo 2026-01-01 10.00.json",
    registro: "/casa/Documents/Ripristino Tavelo 2026-01-01 10.05.txt",
  };
  await mostra(p, { stato: "ripristinato", prova: true, dati: e });
  await svuota(p);
  assert.ok(await p.locator("#vista-ripristino").isVisible());
  assert.equal(await p.locator("#vista-esito").isVisible(), false);
  assert.equal(await testo(p, "#titolo-ripristino"),
               e.nonRipristinati.length === 0 ? "Ripristino finito" : "Ripristino finito, ma non del tutto");
  assert.deepEqual(await p.locator("#ripristino-tornati li").allInnerTexts(), e.ripristinati);
  assert.deepEqual(await p.locator("#ripristino-da-fare li").allInnerTexts(), e.daFareAMano);
  assert.equal(await p.locator("#ripristino-non-tornati").isVisible(), e.nonRipristinati.length > 0);
  assert.equal(await p.locator("#iniettato").count(), 0);
  await p.locator("#mostra-registro-ripristino").click();
  await p.locator("#ricontrolla-ripristino").click();
  await p.locator("#chiudi-ripristino").click();
  assert.deepEqual(await inviati(p), [{ azione: "mostra", percorso: e.registro }, { azione: "controlla" }, { azione: "chiudi" }]);

  // Not all back and no log: said in the title, and nothing to show.
  await mostra(p, { stato: "ripristinato", prova: false,
                    dati: { ripristinati: [], nonRipristinati: ["Tavelo — il posto è occupato: resta nel Cestino"], daFareAMano: [] } });
  assert.equal(await testo(p, "#titolo-ripristino"), "Ripristino finito, ma non del tutto");
  assert.ok(await p.locator("#ripristino-non-tornati").isVisible());
  assert.equal(await p.locator("#ripristino-tornati").isVisible(), false);
  assert.equal(await p.locator("#mostra-registro-ripristino").isVisible(), false);
  assert.deepEqual(p.errori, []);
  await p.context().close();
});

test("chiaro e scuro hanno colori propri e leggibili", async () => {
  const colori = {};
  for (const schema of ["light", "dark"]) {
    const p = await apri({ schema });
    await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
    colori[schema] = await p.evaluate(() => {
      const s = getComputedStyle(document.body);
      return [s.backgroundColor, s.color];
    });
    await p.context().close();
  }
  assert.notEqual(colori.light[0], colori.dark[0]);
  assert.notEqual(colori.light[1], colori.dark[1]);
});

test("la pagina manda solo le azioni del protocollo", () => {
  const codice = readFileSync(join(RISORSE, "disinstalla.js"), "utf8");
  const azioni = [...codice.matchAll(/azione: "([^"]+)"/g)].map((m) => m[1]);
  assert.ok(azioni.length >= AZIONI.size);
  for (const a of azioni) assert.ok(AZIONI.has(a), a);
  assert.ok(existsSync(join(RISORSE, "disinstalla.css")));
});

test("senza gestore visibile la pagina chiede con l'evento tavelo sulla sua finestra, in testo JSON", async () => {
  const p = await apri({ ponte: true });
  assert.deepEqual(await inviati(p), [{ azione: "controlla" }]);
  await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
  await svuota(p);
  await p.locator("#ricontrolla").click();
  assert.deepEqual(await inviati(p), [{ azione: "controlla" }]);
  assert.ok((await p.evaluate(() => window.__dettagli)).every((t) => t === "string"));
  assert.deepEqual(p.errori, []);
});

test("ogni riga dei dati locali dice in quale cartella della Libreria sta", async () => {
  const p = await apri();
  await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
  const righe = await p.locator('#gruppi fieldset[data-gruppo="dati"] li').evaluateAll((li) => li.map((x) => ({
    percorso: x.querySelector(".percorso").textContent,
    tipo: x.querySelector(".tipo-cartella")?.textContent ?? null,
  })));
  const attesi = { "Containers": "Contenitore dell'app", "Group Containers": "Contenitore di gruppo",
                   "Application Support": "Application Support" };
  assert.ok(righe.length >= 3);
  for (const r of righe) assert.equal(r.tipo, attesi[r.percorso.split("/").at(-2)], r.percorso);
  assert.deepEqual(new Set(righe.map((r) => r.tipo)), new Set(Object.values(attesi)));
  // The other groups keep their rows as they were.
  assert.equal(await p.locator('#gruppi fieldset:not([data-gruppo="dati"]) .tipo-cartella').count(), 0);
  await p.context().close();
});

test("numeri e nomi si accordano: singolare con 1, plurale altrimenti", async () => {
  const p = await apri();
  const casi = [
    [[1, 1, 1], "1 modifica ai dati, 1 messaggio da inviare, 1 operazione di posta in sospeso."],
    [[2, 0, 1234], "2 modifiche ai dati, 0 messaggi da inviare, 1.234 operazioni di posta in sospeso."],
    [[0, 0, 0], "Nessuna modifica in attesa."],
  ];
  for (const [[modificheCrm, postaDaInviare, operazioniPosta], atteso] of casi) {
    const r = { ...structuredClone(rapporto),
                code: [{ file: "/x/valmoreto_local.sqlite", letto: true, modificheCrm, postaDaInviare, operazioniPosta }] };
    await mostra(p, { stato: "riepilogo", prova: true, dati: r });
    assert.equal(await testo(p, "#code-elenco .conteggi"), atteso);
  }
  const solo = { ...structuredClone(rapporto), code: [], elementi: [
    { id: "a", gruppo: "resti", titolo: "A", dettaglio: "", byte: 4096, selezionato: true }] };
  await mostra(p, { stato: "riepilogo", prova: true, dati: solo });
  assert.equal(await testo(p, "#riassunto"), "Ho trovato 1 elemento di Tavelo. Quelli spuntati verranno tolti: app e dati vanno nel Cestino.");
  assert.equal(await testo(p, "#totale"), "Da togliere: 1 elemento, 4 kB in tutto.");
  const due = { ...structuredClone(rapporto), code: [
    { file: nelContenitore("a.sqlite"), letto: false, modificheCrm: 0, postaDaInviare: 0, operazioniPosta: 0 },
    { file: nelContenitore("b.sqlite"), letto: true, modificheCrm: 1, postaDaInviare: 0, operazioniPosta: 0 }] };
  await mostra(p, { stato: "riepilogo", prova: true, dati: due });
  await p.locator("#copia").uncheck();
  assert.equal(await testo(p, "#perdita-testo"), "1 modifica non è ancora arrivata al server e andrà persa. " +
    "Una coda di modifiche non si è potuta leggere: quello che contiene, se non è ancora arrivato al server, andrà perso.");
  await p.context().close();
});

test("il totale e i pulsanti restano in vista mentre l'elenco scorre, in chiaro e in scuro", async () => {
  for (const schema of ["light", "dark"]) {
    const p = await apri({ schema, viewport: { width: 900, height: 560 } });
    await mostra(p, { stato: "riepilogo", prova: true, dati: { ...structuredClone(rapporto), code: [] } });
    const altezza = await p.evaluate(() => document.documentElement.scrollHeight);
    assert.ok(altezza > 3 * 560, "the list is longer than the window");
    for (const y of [0, altezza / 3, altezza]) {
      await p.evaluate((y) => window.scrollTo(0, y), y);
      for (const sel of ["#disinstalla", "#totale"]) {
        const visibile = await p.locator(sel).evaluate((n) => {
          const b = n.getBoundingClientRect();
          const sopra = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
          return b.top >= 0 && b.bottom <= window.innerHeight && n.contains(sopra);
        });
        assert.ok(visibile, `${schema} ${sel} at ${y}`);
      }
    }
    assert.match(await testo(p, "#totale"), /^Da togliere: /);
    await p.context().close();
  }
});

test("il codice di recupero dice a che cosa serve e dove tenerlo", async () => {
  const p = await apri();
  const r = conCoda(rapporto, { file: "/x/valmoreto_local_2.sqlite", letto: true, modificheCrm: 0, postaDaInviare: 0,
                                operazioniPosta: 0, codiceRecupero: "ABCD-EFGH" });
  await mostra(p, { stato: "riepilogo", prova: true, dati: r });
  assert.equal(await testo(p, "#nota-recupero"),
    "Il codice di recupero è la chiave del database cifrato. La disinstallazione toglie le voci di Tavelo " +
    "dal Portachiavi: senza il codice, la copia di quel database non si potrà più aprire. Conservalo fuori " +
    "da questo Mac, per esempio in un gestore di password.");
  // Said once, however many codes there are; none without a code.
  const due = conCoda(r, { ...r.code.at(-1), file: "/x/valmoreto_local_3.sqlite", codiceRecupero: "IJKL-MNOP" });
  await mostra(p, { stato: "riepilogo", prova: true, dati: due });
  assert.equal(await p.locator("#code .nota").filter({ hasText: "codici di recupero" }).count(), 1);
  assert.match(await testo(p, "#nota-recupero"), /^I codici di recupero sono le chiavi dei database cifrati\. .*Conservali fuori/);
  await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
  assert.equal(await p.locator("#nota-recupero").isVisible(), rapporto.code.some((c) => typeof c.codiceRecupero === "string"));
  await p.context().close();
});

test("le scorciatoie si vedono come le mostra il sistema", async () => {
  const casi = [
    { mac: false, combinazione: "Alt+", sottolineate: true },
    { mac: true, combinazione: "⌃⌥", sottolineate: false },
  ];
  const r = conCoda(rapporto, { file: "/x/c.sqlite", letto: true, modificheCrm: 0, postaDaInviare: 0, operazioniPosta: 0,
                                codiceRecupero: "ABCD-EFGH" });
  for (const { mac, combinazione, sottolineate } of casi) {
    const p = await apri({ mac });
    await mostra(p, { stato: "riepilogo", prova: true, dati: r });
    const tasti = { "#disinstalla": ["D", "D"], "#ricontrolla": ["R", "r"], "#chiudi": ["C", "C"],
                    "#code-elenco button": ["K", null] };
    for (const [sel, [tasto, lettera]] of Object.entries(tasti)) {
      const b = p.locator(sel).first();
      assert.equal(await b.getAttribute("title"), "Scorciatoia: " + combinazione + tasto, sel);
      const segnate = await b.locator(".tasto").allTextContents();
      assert.deepEqual(segnate, sottolineate && lettera ? [lettera] : [], sel);
    }
    assert.equal(await p.locator("#accetta").getAttribute("title"), "Scorciatoia: " + combinazione + "A");
    assert.equal(await p.locator("label:has(#accetta)").getAttribute("title"), "Scorciatoia: " + combinazione + "A");
    // The names stay whole for screen readers and for the tests that look buttons up by name.
    assert.equal(await p.getByRole("button", { name: "Disinstalla…" }).count(), 1);
    assert.equal(await p.getByRole("button", { name: "Controlla di nuovo" }).count(), 1);
    if (sottolineate)
      assert.equal(await p.locator("#disinstalla .tasto").evaluate((n) => getComputedStyle(n).textDecorationLine), "underline");
    await p.context().close();
  }
});

// WCAG contrast of two computed rgb() colours.
function contrasto(a, b) {
  const luce = (c) => {
    const [r, g, bl] = c.match(/[\d.]+/g).slice(0, 3).map((x) => {
      const v = Number(x) / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [l1, l2] = [luce(a), luce(b)].sort((x, y) => y - x);
  return (l1 + 0.05) / (l2 + 0.05);
}

test("il pulsante Disinstalla… si legge bene, anche con il fuoco e in scuro", async () => {
  for (const schema of ["light", "dark"]) {
    const p = await apri({ schema });
    await mostra(p, { stato: "riepilogo", prova: true, dati: { ...structuredClone(rapporto), code: [] } });
    const b = p.locator("#disinstalla");
    assert.ok(await b.isEnabled());
    const colori = async () => b.evaluate((n) => [getComputedStyle(n).color, getComputedStyle(n).backgroundColor]);
    const stati = { riposo: await colori() };
    await b.focus();
    await p.keyboard.press("Shift+Tab");
    await p.keyboard.press("Tab");  // focus from the keyboard, so that :focus-visible applies
    assert.equal(await p.evaluate(() => document.activeElement.id), "disinstalla");
    stati.fuoco = await colori();
    await b.hover();
    stati.sopra = await colori();
    for (const [stato, [testo, sfondo]] of Object.entries(stati))
      assert.ok(contrasto(testo, sfondo) >= 4.5, `${schema} ${stato}: ${testo} on ${sfondo} = ${contrasto(testo, sfondo).toFixed(2)}`);
    await p.context().close();
  }
});

test("la barra non torna indietro durante una corsa, e riparte con la corsa dopo", async () => {
  const p = await apri();
  const barra = () => p.locator("#barra").evaluate((b) => b.value);
  await mostra(p, { stato: "esecuzione", prova: true, dati: { fase: "Comincio…" } });
  await mostra(p, { stato: "esecuzione", prova: true, dati: { fase: "Sposto nel Cestino: Tavelo…", frazione: "0.97" } });
  await mostra(p, { stato: "esecuzione", prova: true, dati: { fase: "Tolgo le voci di Tavelo dal Portachiavi…", frazione: "0.75" } });
  assert.equal(await testo(p, "#fase"), "Tolgo le voci di Tavelo dal Portachiavi…");
  assert.equal(await barra(), 0.97);
  await mostra(p, { stato: "esecuzione", prova: true, dati: { fase: "Fatto.", frazione: "1.0" } });
  assert.equal(await barra(), 1);
  await mostra(p, { stato: "controllo", prova: true, dati: { fase: "Comincio il controllo…" } });
  assert.equal(await p.locator("#barra").getAttribute("value"), null);
  await mostra(p, { stato: "controllo", prova: true, dati: { fase: "Cerco le app di Tavelo…", frazione: "0.05" } });
  assert.equal(await barra(), 0.05);
  await p.context().close();
});

test("l'esito dice quanto spazio è andato nel Cestino e dov'è la copia, in chiaro e in scuro", async () => {
  for (const schema of ["light", "dark"]) {
    const p = await apri({ schema });
    await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
    await p.locator("#accetta").check();
    await p.locator("#disinstalla").click();
    await mostra(p, { stato: "fine", prova: true, dati: esito });
    // --esegui-prova moved the items proposed in the report, as the page asked.
    const spostati = rapporto.elementi.filter((e) => e.selezionato && e.percorso &&
      (["app", "dati", "resti"].includes(e.gruppo) || e.id.startsWith("app:")));
    for (const e of spostati) assert.ok(esito.tolti.includes(e.titolo + " — " + e.percorso.split("/").at(-1)), e.id);
    const byte = spostati.reduce((s, e) => s + e.byte, 0);
    const kb = (byte / 1e6).toFixed(1).replace(".", ",");
    assert.equal(await testo(p, "#esito-cestino"), `Nel Cestino: ${kb} MB. Lo spazio torna libero quando svuoti il Cestino.`);
    assert.equal(typeof esito.copia, "string");
    assert.equal(await testo(p, "#esito-copia"), "La copia di sicurezza è in " + esito.copia);
    await p.context().close();
  }
  // Nothing moved: no line about the Trash, no copy.
  const p = await apri();
  await mostra(p, { stato: "fine", prova: false, dati: { tolti: [], nonTolti: ["x"], daFareAMano: [] } });
  assert.equal(await p.locator("#esito-cestino").isVisible(), false);
  assert.equal(await p.locator("#esito-copia").isVisible(), false);
  await p.context().close();
});

test("se la copia prende tutte le code, la perdita dice che i file restano ma non arriveranno al server", async () => {
  const p = await apri();
  await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
  const n = rapporto.code.reduce((s, c) => s + c.modificheCrm + c.postaDaInviare + c.operazioniPosta, 0);
  const illeggibili = rapporto.code.filter((c) => !c.letto).length;
  assert.ok(n > 1 && illeggibili === 1, "the demo home has unsent changes and one unreadable queue");
  const nellaCopia = `${n} modifiche non sono ancora arrivate al server. Una coda di modifiche non si è potuta leggere. ` +
    "La copia di sicurezza conserva i file dei database, ma quelle modifiche non arriveranno mai al server.";
  const perse = `${n} modifiche non sono ancora arrivate al server e andranno perse. Una coda di modifiche non si è ` +
    "potuta leggere: quello che contiene, se non è ancora arrivato al server, andrà perso.";
  assert.equal(await testo(p, "#perdita-testo"), nellaCopia);
  assert.equal(await testo(p, "#perdita-titolo"), "Attenzione: modifiche che non arriveranno al server");
  await p.locator("#copia").uncheck();
  assert.equal(await testo(p, "#perdita-testo"), perse);
  assert.equal(await testo(p, "#perdita-titolo"), "Attenzione: dati che andranno persi");
  await p.locator("#copia").check();
  assert.equal(await testo(p, "#perdita-testo"), nellaCopia);
  // The acceptance is asked either way.
  assert.ok(await p.locator("#disinstalla").isDisabled());
  await p.context().close();
});

test("il segno della casa di prova c'è dal primo momento, prima di ogni risposta", async () => {
  for (const segnata of [true, false]) {
    const p = await apri({ segnata });
    // The page has only asked for a check: no answer has come.
    assert.deepEqual(await inviati(p), [{ azione: "controlla" }]);
    assert.ok(await p.locator("#vista-avanzamento").isVisible());
    assert.equal(await p.locator("#segno-prova").isVisible(), segnata, String(segnata));
    // From then on every message says it.
    await mostra(p, { stato: "controllo", prova: !segnata, dati: { fase: "Comincio il controllo…" } });
    assert.equal(await p.locator("#segno-prova").isVisible(), !segnata, String(segnata));
    await p.context().close();
  }
});

// The fractions the uninstall sends for `scelte` on a test home, as its steps give them:
// closing, the copy (here item by item), profiles, preferences, one move to the Trash after
// another, the keychain after the Trash (its band lies before the profiles'), the log.
function frazioniDisinstallazione(r, scelte) {
  const presi = new Set(scelte.elementi);
  const scelti = r.elementi.filter((e) => presi.has(e.id));
  const passi = [["Chiudo Tavelo…", 0.02]];
  const dati = scelti.filter((e) => e.gruppo === "dati");
  const totale = Math.max(dati.reduce((s, e) => s + e.byte, 0), 1);
  let copiati = 0;
  if (scelte.copia)
    for (const e of dati) {
      copiati += e.byte;
      passi.push(["Copio i dati locali in Documenti…", 0.05 + (copiati * 0.35) / totale]);
    }
  passi.push(["Tolgo i profili Contatti e Calendario…", 0.8], ["Cancello le impostazioni di Tavelo…", 0.81]);
  const cestino = [...scelti.filter((e) => e.percorso && ["app", "dati", "resti"].includes(e.gruppo)),
                   ...scelti.filter((e) => e.gruppo === "server" && e.id.startsWith("app:"))];
  cestino.forEach((e, i) => passi.push(["Sposto nel Cestino: " + e.titolo + "…", 0.82 + (0.15 * i) / cestino.length]));
  passi.push(["Tolgo le voci di Tavelo dal Portachiavi…", 0.75], ["Scrivo il registro…", 0.98], ["Fatto.", 1]);
  return { passi, spostamenti: cestino.length };
}

test("la barra della disinstallazione avanza con il lavoro fatto: a passi uguali, mai avanti, mai indietro", async () => {
  for (const copia of [true, false]) {
    const p = await apri();
    await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
    await p.locator("#accetta").check();
    if (!copia) await p.locator("#copia").uncheck();
    await p.locator("#disinstalla").click();
    const scelte = (await inviati(p)).at(-1).scelte;
    assert.equal(scelte.copia, copia);
    const { passi, spostamenti } = frazioniDisinstallazione(rapporto, scelte);
    assert.ok(spostamenti > 10, "the demo home moves many items");
    await mostra(p, { stato: "esecuzione", prova: true, dati: { fase: "Comincio…" } });
    const barre = [];
    for (const [fase, frazione] of passi) {
      await mostra(p, { stato: "esecuzione", prova: true, dati: { fase, frazione: String(frazione) } });
      barre.push([fase, await p.locator("#barra").evaluate((b) => b.value)]);
    }
    const spostamento = barre.findIndex(([f]) => f.startsWith("Sposto nel Cestino"));
    // Each move to the Trash takes the bar one equal step further.
    const passo = barre[spostamento + 1][1] - barre[spostamento][1];
    assert.ok(passo > 0);
    for (let i = spostamento; i + 1 < spostamento + spostamenti; i++)
      assert.ok(Math.abs(barre[i + 1][1] - barre[i][1] - passo) < 1e-9, `${copia} ${barre[i + 1][0]}`);
    for (let i = 1; i < barre.length; i++) {
      const salto = barre[i][1] - barre[i - 1][1];
      assert.ok(salto >= 0, `${copia}: backwards at ${barre[i][0]}`);
      // No message of the run, copy and end included, moves the bar more than two moves do.
      assert.ok(salto <= 2 * passo + 1e-9, `${copia}: ${barre[i - 1][0]} → ${barre[i][0]} jumps ${salto.toFixed(3)}`);
    }
    // Never ahead: while items are still to move, the bar has room for each of them.
    for (let i = 0; i < spostamenti; i++)
      assert.ok(1 - barre[spostamento + i][1] >= (spostamenti - i) * passo - 1e-9, `${copia} move ${i}`);
    assert.equal(barre.at(-1)[1], 1);
    if (!copia) assert.ok(barre[spostamento][1] <= 3 * passo + 1e-9, "without the copy the moves take its room");
    await p.context().close();
  }
});

test("una voce spuntata che la prova salta lo dice nella sua riga e non si conta", async () => {
  const p = await apri();
  assert.ok(rapporto.elementi.some((e) => e.id === "server" && e.selezionato), "the demo home has the server");
  const nota = "Nella prova il server non viene tolto: resta com'è, anche se è spuntato.";
  const riga = (id) => p.locator("#gruppi li").filter({ has: p.locator(`input[data-id="${id}"]`) });
  await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
  assert.ok((await riga("server").innerText()).includes(nota));
  for (const e of rapporto.elementi.filter((e) => e.id !== "server" && e.id !== "docker"))
    assert.ok(!(await riga(e.id).innerText()).includes(nota), e.id);
  const prima = await testo(p, "#totale");
  await riga("server").locator("input").uncheck();
  assert.equal(await testo(p, "#totale"), prima.replace(" Il server resta: è una prova.", ""));
  // On a real home the server goes: no such line, and it counts.
  await mostra(p, { stato: "riepilogo", prova: false, dati: rapporto });
  assert.ok(!(await riga("server").innerText()).includes(nota));
  const tutti = rapporto.elementi.filter((e) => e.selezionato).length;
  assert.match(await testo(p, "#totale"), new RegExp(`^Da togliere: ${tutti} elementi, [^.]*in tutto\\.$`));
  await p.context().close();
});

test("la perdita si chiede solo se si tolgono le cartelle che tengono le code", async () => {
  const p = await apri();
  await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
  assert.ok(rapporto.code.length > 0 && rapporto.code.every((c) => c.file.startsWith(nelContenitore(""))));
  assert.ok(await p.locator("#perdita").isVisible());
  // Only the app: the queue databases stay where they are.
  const app = rapporto.elementi.find((e) => e.id.endsWith("/Tavelo.app"));
  for (const c of await p.locator("#gruppi input").all())
    if ((await c.getAttribute("data-id")) !== app.id) await c.uncheck();
  assert.equal(await p.locator("#perdita").isVisible(), false);
  assert.ok(await p.locator("#disinstalla").isEnabled());
  assert.equal(await testo(p, "#perche-no"), "");
  await svuota(p);
  await p.locator("#disinstalla").click();
  assert.deepEqual(await inviati(p), [{ azione: "disinstalla", scelte: { elementi: [app.id], copia: true, accettaPerdita: false } }]);
  // The container that holds them: the warning and its acceptance are back, unticked.
  const contenitore = rapporto.elementi.find((e) => nelContenitore("").startsWith(e.percorso + "/"));
  await p.locator(`#gruppi input[data-id="${contenitore.id}"]`).check();
  assert.ok(await p.locator("#perdita").isVisible());
  assert.equal(await p.locator("#accetta").isChecked(), false);
  assert.ok(await p.locator("#disinstalla").isDisabled());

  // An encrypted queue whose key lies in the keychain is held by the keychain items.
  const r = conCoda({ ...structuredClone(rapporto), elementi: [
    { id: "portachiavi", gruppo: "portachiavi", titolo: "Voci di Tavelo nel Portachiavi", dettaglio: "", byte: 0, selezionato: true },
    { id: "file:/altrove/Caches/x", gruppo: "resti", titolo: "x", dettaglio: "", percorso: "/altrove/Caches/x", byte: 0, selezionato: true }],
    code: [] }, { file: "/altrove/cifrata.sqlite", letto: true, modificheCrm: 2, postaDaInviare: 0, operazioniPosta: 0, codiceRecupero: "AB-CD" });
  await mostra(p, { stato: "riepilogo", prova: true, dati: r });
  assert.ok(await p.locator("#perdita").isVisible());
  assert.match(await testo(p, "#perdita-testo"), /^2 modifiche non sono ancora arrivate al server e andranno perse\./);
  await p.locator('#gruppi input[data-id="portachiavi"]').uncheck();
  assert.equal(await p.locator("#perdita").isVisible(), false);
  assert.ok(await p.locator("#disinstalla").isEnabled());
  await p.context().close();
});

test("il suggerimento sulla casella porta alla casella", async () => {
  const p = await apri({ viewport: { width: 760, height: 700 } });
  await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
  const accetta = p.locator("#accetta");
  const inVista = () => accetta.evaluate((n) => {
    const b = n.getBoundingClientRect();
    return b.top >= 0 && b.bottom <= window.innerHeight;
  });
  await p.evaluate(() => window.scrollTo(0, 0));
  assert.equal(await inVista(), false, "the box lies below the first screen");
  const suggerimento = p.locator("#perche-no button");
  assert.equal(await suggerimento.innerText(), "Per continuare, spunta la casella sulle modifiche che andranno perse.");
  await suggerimento.click();
  assert.equal(await p.evaluate(() => document.activeElement.id), "accetta");
  assert.ok(await inVista());
  // From the keyboard too, and the box is then ticked with Space.
  await p.evaluate(() => window.scrollTo(0, 0));
  await suggerimento.focus();
  await p.keyboard.press("Enter");
  assert.equal(await p.evaluate(() => document.activeElement.id), "accetta");
  await p.keyboard.press("Space");
  assert.ok(await p.locator("#disinstalla").isEnabled());
  assert.equal(await p.locator("#perche-no button").count(), 0);
  await p.context().close();
});

test("ogni pulsante dice che cosa ha chiesto: Apri Tavelo, il registro, la copia", async () => {
  const p = await apri();
  await mostra(p, { stato: "riepilogo", prova: true, dati: rapporto });
  await svuota(p);
  await p.locator("#apri-tavelo").click();
  assert.deepEqual(await inviati(p), [{ azione: "apriTavelo" }]);
  assert.match(await testo(p, "#apri-tavelo-stato"), /^Apro Tavelo… In una casa di prova/);
  assert.equal(await p.locator("#apri-tavelo-stato").getAttribute("role"), "status");
  await mostra(p, { stato: "riepilogo", prova: false, dati: rapporto });
  assert.equal(await testo(p, "#apri-tavelo-stato"), "");  // a new report starts clean
  await p.locator("#apri-tavelo").click();
  assert.equal(await testo(p, "#apri-tavelo-stato"), "Apro Tavelo… Se non si apre, aprila dalla cartella Applicazioni.");

  assert.equal(typeof esito.copia, "string");
  await mostra(p, { stato: "fine", prova: true, dati: esito });
  assert.equal(await testo(p, "#esito-stato"), "");
  await p.locator("#mostra-registro").click();
  assert.equal(await testo(p, "#esito-stato"), `Apro il registro nel Finder… Se non si apre, è in ${esito.registro}`);
  await p.locator("#mostra-copia").click();
  assert.equal(await testo(p, "#esito-stato"), `Apro la copia di sicurezza nel Finder… Se non si apre, è in ${esito.copia}`);
  if (ripristino && typeof ripristino.registro === "string") {
    await mostra(p, { stato: "ripristinato", prova: true, dati: ripristino });
    await p.locator("#mostra-registro-ripristino").click();
    assert.equal(await testo(p, "#ripristino-stato"), `Apro il registro nel Finder… Se non si apre, è in ${ripristino.registro}`);
  }
  await p.context().close();
});

test("i caratteri di controllo e di direzione nei nomi si vedono, e l'id torna com'era", async () => {
  const p = await apri();
  const strano = "/casa/Library/Caches/a\nb\tc\u202Egnp.exe\u200F";
  const r = { ...structuredClone(rapporto), code: [], taveloAncoraAperta: ["Tavelo\u202E"], elementi: [
    { id: "file:" + strano, gruppo: "resti", titolo: "Cache\u2066x\u2069", dettaglio: "riga\r\nnuova", percorso: strano, byte: 0, selezionato: true }] };
  await mostra(p, { stato: "riepilogo", prova: true, dati: r });
  const riga = await testo(p, "#gruppi li");
  assert.ok(riga.includes("Cache\\u2066x\\u2069"), riga);
  assert.ok(riga.includes("riga\\r\\nnuova"), riga);
  assert.ok(riga.includes("/casa/Library/Caches/a\\nb\\tc\\u202Egnp.exe\\u200F"), riga);
  assert.equal(await testo(p, "#aperte-elenco"), "Ancora aperte: Tavelo\\u202E.");
  await svuota(p);
  await p.locator("#disinstalla").click();
  assert.deepEqual((await inviati(p))[0].scelte.elementi, ["file:" + strano]);

  const e = { tolti: ["Cache — x\u202Eyz"], nonTolti: ["a\u0007b: non si è potuta spostare"], daFareAMano: ["Apri\u0085 Tavelo"],
              copia: "/casa/Documents/copia\n2", registro: "/casa/Documents/r\u202E.txt" };
  await mostra(p, { stato: "fine", prova: true, dati: e });
  assert.equal(await testo(p, "#esito-tolti li"), "Cache — x\\u202Eyz");
  assert.equal(await testo(p, "#esito-non-tolti li"), "a\\u0007b: non si è potuta spostare");
  assert.equal(await testo(p, "#esito-da-fare li"), "Apri\\u0085 Tavelo");
  assert.equal(await testo(p, "#esito-copia-percorso"), "/casa/Documents/copia\\n2");
  await svuota(p);
  await p.locator("#mostra-registro").click();
  // The program is asked for the file itself, by its real name.
  assert.deepEqual(await inviati(p), [{ azione: "mostra", percorso: "/casa/Documents/r\u202E.txt" }]);
  assert.match(await testo(p, "#esito-stato"), /r\\u202E\.txt$/);
  await p.context().close();
});

test("anche i caratteri invisibili meno comuni si vedono, oltre U+FFFF compresi, e la fase li mostra", async () => {
  const p = await apri();
  const invisibili = ["\u00AD", "\u034F", "\u180E", "\uFE0F", "\u206A", "\u206F", "\u3164", "\uFFF9", "\uFFFB"];
  const nome = "a" + invisibili.join("b") + "c\u{E0041}d\u{E007F}";
  const r = { ...structuredClone(rapporto), code: [], elementi: [
    { id: "file:/casa/x", gruppo: "resti", titolo: nome, percorso: "/casa/x", byte: 0, selezionato: true }] };
  await mostra(p, { stato: "riepilogo", prova: true, dati: r });
  const atteso = "a\\u00ADb\\u034Fb\\u180Eb\\uFE0Fb\\u206Ab\\u206Fb\\u3164b\\uFFF9b\\uFFFBc\\u{E0041}d\\u{E007F}";
  assert.equal(await testo(p, "#gruppi li .titolo"), atteso);
  // The progress line names the item it moves: its name from the disk.
  await mostra(p, { stato: "esecuzione", prova: true, dati: { fase: "Sposto nel Cestino: Tavelo\u202Eppa.\u200B" + nome, frazione: "0.5" } });
  assert.equal(await testo(p, "#fase"), "Sposto nel Cestino: Tavelo\\u202Eppa.\\u200B" + atteso);
  await p.context().close();
});

test("un nome lunghissimo va a capo: la pagina non si allarga", async () => {
  const p = await apri({ viewport: { width: 800, height: 600 } });
  const lungo = "x".repeat(10000);
  const r = { ...structuredClone(rapporto), code: [], taveloAncoraAperta: [lungo], elementi: [
    { id: "file:/casa/Library/" + lungo + "/y", gruppo: "dati", titolo: lungo, dettaglio: lungo,
      percorso: "/casa/Library/" + lungo + "/y", byte: 1, selezionato: true }] };
  await mostra(p, { stato: "riepilogo", prova: true, dati: r });
  const larghezza = () => p.evaluate(() => document.documentElement.scrollWidth);
  const largo = await p.evaluate(() => Array.from(document.querySelectorAll("body *"))
    .filter((n) => n.getBoundingClientRect().width > 800).map((n) => n.tagName + "." + n.className + "#" + n.id).slice(0, 8).join(" "));
  assert.ok(await larghezza() <= 800, `riepilogo largo ${await larghezza()} px: ${largo}`);
  await mostra(p, { stato: "esecuzione", prova: true, dati: { fase: "Sposto nel Cestino: " + lungo, frazione: "0.5" } });
  assert.ok(await larghezza() <= 800, `avanzamento largo ${await larghezza()} px`);
  await mostra(p, { stato: "fine", prova: true, dati: { tolti: [lungo], nonTolti: [lungo], daFareAMano: [], copia: "/casa/" + lungo } });
  assert.ok(await larghezza() <= 800, `esito largo ${await larghezza()} px`);
  await p.context().close();
});
