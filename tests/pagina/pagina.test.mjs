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
// takes the page's "tavelo" events on its window; the stand-in keeps what they carry.
async function apri({ schema = "light", ponte = false } = {}) {
  const contesto = await browser.newContext({ colorScheme: schema });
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
  const scelti = rapporto.elementi.filter((e) => e.selezionato);
  assert.match(await testo(p, "#totale"), new RegExp(`^Da togliere: ${scelti.length} elementi, `));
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
  const r = conCoda(rapporto, { file: "/x/valmoreto_local.sqlite", letto: true, modificheCrm: 3, postaDaInviare: 1, operazioniPosta: 0 });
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
  const r = conCoda(rapporto, { file: "/x/valmoreto_local_2.sqlite", letto: false, modificheCrm: 0, postaDaInviare: 0, operazioniPosta: 0,
                                spiegazione: "Il database è cifrato e la chiave non c'è.", codiceRecupero: "ABCD-EFGH" });
  await mostra(p, { stato: "riepilogo", prova: true, dati: r });
  await svuota(p);
  assert.ok(await p.locator("#perdita").isVisible());
  assert.match(await testo(p, "#perdita-testo"), /non si è potuta leggere/);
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
