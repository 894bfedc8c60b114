// The agent's web page in headless Chromium, against the real agent and store simulators, as a
// shop owner uses it: the state badge and banner in every state the page knows (agent stopped,
// not paired, connected, reconnecting, token refused, jobs on hold, a failing printer), pairing
// and disconnecting, field checks, unsaved changes and the test print, the output cards as a
// radio group, both languages (chosen, kept across a reload, and a zh-CN browser on first
// start), and screenshots of each state in English and Chinese at 1020x780 and 600 px. The steps
// run in order and share one agent and one page, as a user's session does.
//
//   node page_test.mjs --agent <tarnwick-agent> --store-sim <tarnwick-store-sim> --artifacts <dir>
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  agentFetch, agentLog, findChromium, freePort, kChromiumArgs, makeTempDir, missingTool,
  pageAddress, parseOptions, readJSON, startAgent, startStatusPrinter, startStoreSim, until,
} from "./harness.mjs";

const options = parseOptions(process.argv.slice(2));
const chromiumPath = findChromium();
if (!chromiumPath) missingTool("no chromium on PATH (Debian package chromium; or set TARNWICK_CHROMIUM)");
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch {
  missingTool("node module playwright-core is missing (run npm ci in tests/browser)");
}
for (const [flag, file] of [["--agent", options.agent], ["--store-sim", options.storeSim]]) {
  if (!file || !fs.existsSync(file)) missingTool(`${flag} program not found: ${file || "(not given)"}`);
}

const kMarkupOrder = "<b>x</b>";
const kPlainOrder = "1001";
const kNameA = "Front Counter A";
const kNameB = "Back Office B";
const kWaitLong = 40000; // back-off rounds and polls of a sanitizer build
// Playwright's own limit on a browser start, a navigation or an action (30 s unless set): a busy
// machine starting Chromium with a fresh profile can take longer.
const kPlaywrightLimit = 120000;

const tokenA = "sim_a_" + crypto.randomBytes(12).toString("hex");
const jobsA = [
  { job_token: "job-plain", order_id: 1, order_number: kPlainOrder, locale: "en",
    preview_lines: ["Order #1001", "1 x Coffee", "[--- CUT ---]"] },
  { job_token: "job-markup", order_id: 2, order_number: kMarkupOrder, locale: "en",
    preview_lines: ["Order <b>x</b>", "<script>alert(1)</script>"] },
];
const oneJob = (token) => [{ job_token: token, order_id: 9, order_number: "2002", locale: "en",
  preview_lines: ["Order #2002", "1 x Tea"] }];

function pairingCode(url, token, name) {
  return "TKPAIR:" + Buffer.from(JSON.stringify({ v: 1, url, token, name })).toString("base64");
}

fs.mkdirSync(options.artifacts, { recursive: true });

describe("agent web page", { timeout: 420000 }, () => {
  let dir, simA, agent, browser, context, page;
  const sims = [];
  const pageErrors = [];
  const headerHeights = new Map();

  const pill = () => page.locator("#statePill");
  const stateIs = (code, limit = kWaitLong) =>
    until(`state ${code}`, async () => (await pill().getAttribute("data-state")) === code && code, limit);
  const feedbackIs = (slot, kind, pattern, limit = kWaitLong) =>
    until(`${slot} ${kind} ${pattern}`, async () => {
      const box = page.locator("#" + slot);
      const text = await box.locator(".fb-text").textContent().catch(() => "");
      return (await box.getAttribute("data-kind")) === kind && pattern.test(text) && text;
    }, limit);
  const i18n = (lang, key) => page.evaluate(([l, k]) => I18N[l][k], [lang, key]);
  const status = async () => (await agentFetch(agent, "api/status")).json();
  const activityRows = () =>
    page.$$eval("#activityBody tr", (rows) => rows.map((r) => Array.from(r.cells, (c) => {
      if (!c.classList.contains("msg")) return c.textContent;
      // The agent's own text: under details for problems, on hover otherwise.
      const raw = c.querySelector("details code");
      const view = c.querySelector("button.view");
      return { words: c.querySelector(".msg-words").textContent, raw: raw ? raw.textContent : c.title,
               printId: view ? Number(view.getAttribute("data-print-id")) : 0 };
    })));
  const inViewport = (selector) => page.locator(selector).evaluate((el) => {
    const r = el.getBoundingClientRect();
    return r.height > 0 && r.top >= 0 && r.bottom <= innerHeight;
  });
  // Returns once the pairing has reported the store's answer, so a later action's feedback is
  // not replaced by it on a slow machine.
  const pair = async (code) => {
    await page.locator("#pairCode").fill(code);
    await page.locator("#pairBtn").click();
    await until("the pairing to report", async () =>
      (await page.locator("#pairBtn").getAttribute("aria-busy")) === null, kWaitLong);
  };
  // The store URL and token typed in by hand and saved: kept without asking the store first.
  const saveByHand = async (url, token) => {
    const manual = page.locator("details:has(#storeUrl)");
    await manual.locator("summary").click();
    await page.locator("#storeUrl").fill(url);
    await page.locator("#authToken").fill(token);
    await page.locator("#saveBtn").click();
    await feedbackIs("saveFeedback", "ok", /^Settings saved\.$/);
    await manual.locator("summary").click();
    assert.ok(!(await manual.evaluate((d) => d.open)));
  };
  // Activity rows hide empty fields and show no internal output codes.
  const noInternalWords = async () => {
    const text = await page.locator("body").innerText();
    for (const word of ["lan_9100", "windows_raw", "windows_gdi", "preview_only", "Windows", ", ,", "()"]) {
      assert.ok(!text.includes(word), `page shows ${JSON.stringify(word)}`);
    }
  };

  // The Chinese page shows no English word outside names, addresses and the agent's own text
  // under Details (kept as the agent wrote it).
  const kLatinWords = new Set(["Tarnwick", "TKPAIR", "ESC", "POS", "TCP", "IP", "PDF", "ID", "Wi", "Fi",
    "WordPress", "KB", "MiB", "mm", "HTTP", "raw", "Language"]);  // the selector's own label is in both
  const noEnglishWords = async (where) => {
    let text = await page.evaluate(() => {
      const out = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const el = node.parentElement;
        if (el.closest("details.raw, select, script, style, dialog:not([open])")) continue;
        if (!el.checkVisibility()) continue;
        out.push(node.textContent);
      }
      // The store's name for its printer is a name, wherever it shows.
      const names = [location.origin, document.getElementById("statPrinter").textContent];
      return names.reduce((text, name) => text.split(name).join(" "), out.join(" "));
    });
    for (const name of [kNameA, kNameB, kMarkupOrder]) text = text.split(name).join(" ");
    const english = (text.match(/[A-Za-z]{2,}/g) || []).filter((w) => !kLatinWords.has(w));
    assert.deepEqual(english, [], `English words on the Chinese page (${where})`);
  };

  // The state as a shop owner sees it, in both languages at both widths; the header keeps its
  // height whatever the state.
  async function shoot(name) {
    const code = await pill().getAttribute("data-state");
    const langBefore = await page.locator("#langSelect").inputValue();
    for (const lang of ["en", "zh"]) {
      await page.locator("#langSelect").selectOption(lang);
      const word = await pill().textContent();
      const expected = await page.evaluate(([l, c]) => [I18N[l]["st_" + c], I18N[l].st_not_ready], [lang, code]);
      assert.ok(expected.includes(word), `${lang} badge "${word}" for ${code}`);
      if (lang === "zh") await noEnglishWords(name);
      for (const width of [1020, 600]) {
        await page.setViewportSize({ width, height: 780 });
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
        assert.ok(overflow <= 0, `${name} ${lang} at ${width} px is ${overflow} px too wide`);
        const height = await page.locator("header").evaluate((h) => h.offsetHeight);
        const key = `${lang}-${width}`;
        if (!headerHeights.has(key)) headerHeights.set(key, height);
        assert.equal(height, headerHeights.get(key), `the header reflows in ${name} (${key})`);
        await page.evaluate(() => scrollTo(0, 0));
        const file = path.join(options.artifacts, `${name}-${lang}-${width === 1020 ? "1020x780" : "600-full"}.png`);
        await page.screenshot({ path: file, fullPage: width === 600 });
      }
      await page.setViewportSize({ width: 1020, height: 780 });
    }
    await page.locator("#langSelect").selectOption(langBefore);
  }

  async function shootHowToOpen(p, name) {
    for (const width of [1020, 600]) {
      await p.setViewportSize({ width, height: 780 });
      const overflow = await p.evaluate(() => document.documentElement.scrollWidth - innerWidth);
      assert.ok(overflow <= 0, `${name} at ${width} px is ${overflow} px too wide`);
      await p.screenshot({ path: path.join(options.artifacts, `${name}-${width}.png`), fullPage: true });
    }
    await p.setViewportSize({ width: 1020, height: 780 });
  }

  before(async () => {
    dir = makeTempDir();
    simA = await startStoreSim(options.storeSim, dir, {
      jobs: jobsA, token: tokenA, name: "a", args: ["-printer-name", kNameA] });
    sims.push(simA);
    agent = await startAgent(options.agent, dir, path.join(options.artifacts, "agent.log"));
    browser = await chromium.launch({
      timeout: kPlaywrightLimit,
      executablePath: chromiumPath,
      headless: true,
      args: kChromiumArgs,
      env: { ...process.env, HOME: agent.home, XDG_CONFIG_HOME: path.join(agent.home, ".config") },
    });
  });

  after(async () => {
    await page?.screenshot({ path: path.join(options.artifacts, "page-last.png"), fullPage: true })
      .catch(() => {});
    await browser?.close();
    await agent?.child.stop();
    // A desktop start logs to the file beside its settings only.
    if (agent) fs.writeFileSync(path.join(options.artifacts, "agent.log"), agentLog(agent));
    for (const sim of sims) {
      await sim.child.stop();
      fs.copyFileSync(sim.child.logPath,
        path.join(options.artifacts, `store-sim-${path.basename(path.dirname(sim.child.logPath))}.log`));
    }
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it("opens in Chinese in a zh-CN browser on first start", async () => {
    const zh = await browser.newContext({ viewport: { width: 1020, height: 780 }, locale: "zh-CN" });
    zh.setDefaultTimeout(kPlaywrightLimit);
    const zhPage = await zh.newPage();
    // Without the window's code the browser is only told how to open the page, in its language.
    await zhPage.goto(agent.url);
    assert.equal(await zhPage.evaluate(() => document.documentElement.lang), "zh-CN");
    assert.ok(await zhPage.getByText("请在这台电脑上打开打印助手").isVisible());
    assert.ok(await zhPage.locator("#howEn").isHidden());
    assert.equal((await agentFetch(agent, "api/session")).status, 200);
    assert.equal((await zhPage.evaluate(() => fetch("/api/session").then((r) => r.status))), 401);
    await shootHowToOpen(zhPage, "how-to-open-zh");

    // The app window's one-time code gives the browser its session and leaves the address bar.
    await zhPage.goto(agent.windowURL);
    await until("the code out of the address bar", () => !zhPage.url().includes("code="));
    assert.equal(zhPage.url(), agent.url);
    await until("the page in Chinese", async () =>
      (await zhPage.evaluate(() => document.documentElement.lang)) === "zh-CN" &&
      (await zhPage.locator("#langSelect").inputValue()) === "zh" &&
      (await zhPage.locator("#statePill").textContent()) === "未配对");
    assert.equal(await zhPage.title(), "Tarnwick 本地打印助手");
    await zh.close();

    // The window's code works once: another browser gets told how to open the page.
    const other = await browser.newContext({ viewport: { width: 1020, height: 780 }, locale: "en-US" });
    const otherPage = await other.newPage();
    await otherPage.goto(agent.windowURL);
    assert.ok(await otherPage.getByText("Open the print agent on this computer").isVisible());
    assert.match(await otherPage.locator("#howEn").textContent(), /tarnwick-agent -url/);
    assert.ok(await otherPage.locator("#howZh").isHidden());
    await shootHowToOpen(otherPage, "how-to-open-en");
    await other.close();

    context = await browser.newContext({ viewport: { width: 1020, height: 780 }, locale: "en-US" });
    context.setDefaultTimeout(kPlaywrightLimit);
    page = await context.newPage();
    page.on("pageerror", (err) => pageErrors.push(err.message));
    const address = await pageAddress(agent);
    assert.match(address, new RegExp(`^${agent.url}\\?code=[0-9a-f]{32}$`));
    await page.goto(address);
    await until("the code out of the address bar", () => page.url() === agent.url);
    // Nor in the history: the page's one entry holds the address without the code.
    assert.equal(await page.evaluate(() => history.length), 2);
  });

  it("says it is not paired, speaks of system printers and has its landmarks", async () => {
    await stateIs("unpaired");
    assert.equal(await page.locator("#langSelect").inputValue(), "en");
    assert.equal(await pill().textContent(), "NOT PAIRED");
    assert.match(await page.locator("#banner").textContent(), /Not paired with a store yet/);
    assert.ok(await page.locator("#quitBtn").isVisible());
    assert.ok(await page.locator("#disconnectBtn").isHidden(), "nothing saved, no Disconnect");
    assert.match(await page.locator('[data-i18n="trayHint"]').textContent(), new RegExp(agent.url.slice(0, -1)));
    assert.match(await page.locator("footer").textContent(), new RegExp(`127\\.0\\.0\\.1:${agent.port}`));
    assert.match(await page.locator("#statAgent").textContent(), new RegExp(`127\\.0\\.0\\.1:${agent.port}`));
    assert.equal(await page.locator("main").count(), 1);
    assert.equal(await page.locator("table caption").textContent(), "Recent activity");
    for (const section of await page.locator("header, main > section, form > section").all()) {
      assert.ok((await section.locator("button.primary").count()) <= 1, "one primary button per section");
    }
    // Every output card names what it is on this system; the wire values stay as they are.
    const cards = await page.$$eval(".mode-card", (els) =>
      els.map((el) => [el.getAttribute("data-mode"), el.querySelector("strong").textContent]));
    assert.deepEqual(cards.map((c) => c[0]), ["windows_gdi", "windows_raw", "lan_9100", "preview_only"]);
    assert.match(cards[0][1], /^System printer — driver/);
    assert.match(cards[1][1], /^System printer — raw/);
    await page.locator('.mode-card[data-mode="windows_raw"]').click();
    assert.match(await page.locator("#winPrinter option").first().textContent(), /No system printers found/);
    await page.locator('.mode-card[data-mode="lan_9100"]').click();
    await noInternalWords();
    const uid = (await status()).config.device_uid;
    assert.ok(uid);
    assert.equal(await page.locator("#deviceUid").inputValue(), uid);
    await shoot("unpaired");
  });

  it("explains a refused pairing code in words, reached by keyboard", async () => {
    await page.locator("body").focus();
    await until("focus on the pairing field", async () => {
      await page.keyboard.press("Tab");
      return (await page.evaluate(() => document.activeElement?.id)) === "pairCode";
    });
    await page.keyboard.press("Enter");
    await feedbackIs("pairFeedback", "err", /^Please paste a TKPAIR:\.\.\. code first\.$/);

    await page.keyboard.type("TKPAIR:not*base64");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "pairBtn");
    await page.keyboard.press("Enter");
    await feedbackIs("pairFeedback", "err", /^This is not a complete pairing code\./);
    const raw = await page.locator("#pairFeedback details code").textContent();
    assert.match(raw, /^invalid pairing code format: /, "the agent's own text is kept under details");
    assert.ok(await page.locator("#pairFeedback details").evaluate((d) => !d.open));
    assert.equal((await status()).config.store_url, "");
  });

  it("checks fields beside them before saving, and stores nothing wrong", async () => {
    const before = fs.existsSync(agent.configPath) ? fs.readFileSync(agent.configPath, "utf8") : "";
    await page.locator('.mode-card[data-mode="lan_9100"]').click();
    await page.locator("#lanHost").fill("");
    await page.locator("#lanPort").fill("70000");
    await page.locator("#pollInterval").fill("1");
    await page.locator("#saveBtn").click();
    await feedbackIs("saveFeedback", "err", /^Please correct the marked fields first\.$/);
    for (const [id, pattern] of [["lanHost", /IP address or host name/], ["lanPort", /1 to 65535/], ["pollInterval", /2 to 60/]]) {
      assert.equal(await page.locator("#" + id).getAttribute("aria-invalid"), "true", id);
      assert.match(await page.locator(`#${id}Err`).textContent(), pattern);
      assert.equal(await page.locator("#" + id).getAttribute("aria-describedby"), id + "Err");
    }
    assert.equal(await page.evaluate(() => document.activeElement?.id), "pollInterval", "the first faulty field has focus");
    // A language change rewrites the marks and the feedback that are shown.
    await page.locator("#langSelect").selectOption("zh");
    assert.equal(await page.locator("#saveFeedback .fb-text").textContent(), await i18n("zh", "fixFields"));
    for (const [id, key] of [["lanHost", "vHost"], ["lanPort", "vPort"], ["pollInterval", "vInterval"]]) {
      assert.equal(await page.locator(`#${id}Err`).textContent(), await i18n("zh", key), id);
    }
    await noEnglishWords("field checks");
    await page.locator("#langSelect").selectOption("en");
    assert.equal(await page.locator("#lanPortErr").textContent(), await i18n("en", "vPort"));

    // The address is an IP address or a host name; "host:port" goes into the two fields.
    await page.locator("#lanHost").fill("http://10.0.0.5/");
    await page.locator("#lanHost").blur();
    assert.equal(await page.locator("#lanHostErr").textContent(), await i18n("en", "vHostForm"));
    await page.locator("#lanHost").fill("10.0.0.5:9101");
    await page.locator("#lanHost").blur();
    assert.equal(await page.locator("#lanHost").inputValue(), "10.0.0.5");
    assert.equal(await page.locator("#lanPort").inputValue(), "9101");
    assert.equal(await page.locator("#lanHost").getAttribute("aria-invalid"), null);
    // The agent refuses what the page would have marked, naming the field.
    const refused = await page.evaluate(() => fetch("/api/config", { method: "POST",
      body: JSON.stringify({ output_mode: "lan_9100", lan_host: "10.0.0.5:9100" }) }).then((r) => r.json().then((b) => [r.status, b])));
    assert.deepEqual([refused[0], refused[1].code, refused[1].field], [400, "field_invalid", "lan_host"]);
    await page.locator('.mode-card[data-mode="windows_gdi"]').click();
    await page.locator("#saveBtn").click();
    assert.equal(await page.locator("#winPrinter").getAttribute("aria-invalid"), "true");
    assert.match(await page.locator("#winPrinterErr").textContent(), /Choose a system printer/);
    assert.equal(fs.existsSync(agent.configPath) ? fs.readFileSync(agent.configPath, "utf8") : "", before);
    await page.locator("#pollInterval").fill("2");
    assert.equal(await page.locator("#pollInterval").getAttribute("aria-invalid"), null, "typing clears the mark");
  });

  it("moves the output choice with the arrow keys; focus and choice look different", async () => {
    await page.locator('.mode-card[data-mode="lan_9100"]').click();
    await page.locator('.mode-card[data-mode="lan_9100"] input').focus();
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.locator("#outputMode").inputValue(), "preview_only");
    assert.equal(await page.locator('input[name="modeChoice"]:checked').getAttribute("value"), "preview_only");
    assert.ok(await page.locator("#lanPanel").isHidden());
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.locator("#outputMode").inputValue(), "lan_9100");
    await page.keyboard.press("ArrowDown");
    const look = (mode) => page.locator(`.mode-card[data-mode="${mode}"]`).evaluate((el) => {
      const s = getComputedStyle(el);
      return { outline: s.outlineStyle, border: s.borderTopColor, background: s.backgroundColor };
    });
    const focusedChosen = await look("preview_only");
    const plain = await look("windows_gdi");
    assert.equal(focusedChosen.outline, "solid", "the focused card has a ring");
    assert.notEqual(focusedChosen.border, plain.border, "the chosen card has its own border");
    await page.locator("#pollInterval").focus();
    const chosen = await look("preview_only");
    assert.equal(chosen.outline, "none", "without focus no ring");
    assert.equal(chosen.border, focusedChosen.border, "the choice stays marked");
    assert.equal(await page.locator('.mode-card[data-mode="lan_9100"]').evaluate((el) => getComputedStyle(el).outlineStyle), "none");
  });

  it("marks unsaved changes, saves Preview Only and shows the stored values beside Save", async () => {
    assert.ok(await page.locator("#dirtyMark").isVisible(), "the choice of output is unsaved");
    await page.locator("#pollInterval").fill("02");
    await page.locator("#saveBtn").click();
    await feedbackIs("saveFeedback", "ok", /^Settings saved\.$/);
    await until("the feedback in view", () => inViewport("#saveFeedback"));
    await until("the live region", async () => (await page.locator("#live").textContent()) === "Settings saved.");
    const stored = readJSON(agent.configPath);
    assert.equal(stored.output_mode, "preview_only");
    assert.equal(stored.poll_interval_sec, 2);
    assert.equal(await page.locator("#pollInterval").inputValue(), "2", "the form shows what was stored");
    assert.ok(await page.locator("#dirtyMark").isHidden());
    await page.locator("#pollInterval").fill("3");
    assert.ok(await page.locator("#dirtyMark").isVisible());
    await page.locator("#pollInterval").fill("2");
    assert.ok(await page.locator("#dirtyMark").isHidden());
  });

  it("pairs only when the store accepts, with the store, printer and last contact on top", async () => {
    await pair(simA.code);
    await feedbackIs("pairFeedback", "ok", /^Paired: 127\.0\.0\.1:\d+ accepted the token\./);
    await stateIs("connected");
    assert.equal(await pill().getAttribute("class"), "pill ok");
    assert.equal(await page.locator("#statStore").textContent(), new URL(simA.url).host);
    await until("the store printer's name", async () => (await page.locator("#statPrinter").textContent()) === kNameA);
    assert.match(await page.locator("#statHeartbeat").textContent(), /^\d+ s ago$/);
    assert.ok(Date.parse(await page.locator("#statHeartbeat").getAttribute("title")) ||
      (await page.locator("#statHeartbeat").getAttribute("title")).length > 8, "the exact time on hover");
    assert.equal(await page.locator("#statTarget").textContent(), "Preview only");
    assert.match(await page.locator("#banner").textContent(), /New orders print on: Preview only\./);
    assert.equal(await page.locator("#pairCode").inputValue(), "");
    assert.equal(await page.locator("#authTokenHelp").textContent(), "A token is saved. Leave this field blank to keep it.");
    assert.ok(!(await page.content()).includes(tokenA), "the page carries the token");
  });

  it("lists the store's jobs in words, markup as text, without empty fields", async () => {
    const rows = await until("both jobs in the activity table", async () => {
      const r = await activityRows();
      const orders = r.map((cells) => cells[2]);
      return orders.includes(kPlainOrder) && orders.includes(kMarkupOrder) && r;
    });
    const plain = rows.find((cells) => cells[2] === kPlainOrder);
    assert.equal(plain[1], "Info");
    assert.equal(plain[3].words, "Order #1001 shown in preview (not printed).");
    assert.match(plain[3].raw, /^Printed Order #1001 \(EN, , \d+ bytes\) -> Preview Only \(No Hardware\)$/);
    const markup = rows.find((cells) => cells[2] === kMarkupOrder);
    assert.equal(markup[3].words, `Order #${kMarkupOrder} shown in preview (not printed).`);
    assert.equal(await page.locator("#activityBody b, #activityBody script").count(), 0);
    await until("printed count 2", async () => (await page.locator("#statPrinted").textContent()) === "2");
    await noInternalWords();
    await shoot("connected");
  });

  it("shows a printed ticket in the View dialog, zoomable, in both languages", async () => {
    const dialog = page.locator("#previewDialog");
    const stage = page.locator("#previewStage");
    const row = (await activityRows()).find((cells) => cells[2] === kPlainOrder);
    assert.ok(row[3].printId > 0, "the printed job's row has a View button");
    const listed = await (await agentFetch(agent, "api/prints")).json();
    const kept = listed.prints.find((p) => p.id === row[3].printId);
    assert.deepEqual(
      { job_token: kept.job_token, order_number: kept.order_number, kind: kept.kind, output: kept.output },
      { job_token: "job-plain", order_number: kPlainOrder, kind: "escpos", output: "Preview Only (No Hardware)" });
    const reply = await agentFetch(agent, `api/prints/${kept.id}/preview`);
    assert.equal(reply.headers.get("content-type"), "image/png");
    const png = Buffer.from(await reply.arrayBuffer());
    assert.equal(png.subarray(0, 8).toString("hex"), "89504e470d0a1a0a");
    assert.equal(png.readUInt32BE(16), 576, "80 mm paper when the job names none");

    const view = page.locator(`button.view[data-print-id="${kept.id}"]`);
    const open = async () => {
      await view.click();
      assert.ok(await dialog.evaluate((d) => d.open && d.matches(":modal")));
      await until("the picture", async () => (await stage.getAttribute("data-kind")) === "png" &&
        (await stage.locator("img").evaluate((img) => img.complete && img.naturalWidth)) === 576);
      await until("the picture's figures", async () => (await page.locator("#previewMeta").textContent()).length > 0);
    };
    await open();
    assert.equal(await page.locator("#previewTitle").textContent(), `Order #${kPlainOrder}`);
    assert.match(await page.locator("#previewMeta").textContent(), /^As the receipt printer prints it: 576 dots wide, 80 mm paper\./);
    assert.equal(await page.evaluate(() => document.activeElement?.id), "previewClose");
    // The picture the page shows is the agent's, byte for byte, and the link downloads it.
    const link = page.locator("#previewDownload");
    assert.equal(await link.getAttribute("download"), `tarnwick-order-${kPlainOrder}-${kept.id}.png`);
    const shown = await link.evaluate(async (a) => Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer())));
    assert.ok(Buffer.from(shown).equals(png), "the dialog shows the agent's PNG");

    // Fit, then one dot per pixel, by the buttons and by a click on the picture.
    const img = stage.locator("img");
    assert.equal(await img.getAttribute("class"), "fit");
    await page.locator("#zoomActual").click();
    assert.equal(await img.getAttribute("class"), "actual");
    assert.equal(await img.evaluate((el) => el.getBoundingClientRect().width), 576);
    assert.equal(await page.locator("#zoomActual").getAttribute("aria-pressed"), "true");
    await img.click();
    assert.equal(await img.getAttribute("class"), "fit");
    assert.equal(await page.locator("#zoomFit").getAttribute("aria-pressed"), "true");
    assert.ok(await img.evaluate((el) => el.getBoundingClientRect().right <= el.parentElement.getBoundingClientRect().right));

    // Focus goes round inside the dialog, both ways.
    for (const key of ["Tab", "Shift+Tab"]) {
      for (let i = 0; i < 7; i++) {
        await page.keyboard.press(key);
        assert.ok(await page.evaluate(() => document.getElementById("previewDialog").contains(document.activeElement)),
          `${key} #${i + 1} left the dialog`);
      }
    }
    for (const width of [1020, 600]) {
      await page.setViewportSize({ width, height: 780 });
      await page.screenshot({ path: path.join(options.artifacts, `preview-en-${width === 1020 ? "1020x780" : "600x780"}.png`) });
    }
    await page.setViewportSize({ width: 1020, height: 780 });
    await page.keyboard.press("Escape");
    assert.ok(!(await dialog.evaluate((d) => d.open)), "Escape closes the dialog");
    // The dialog's close event comes a moment after it closes, and the browser may give the focus
    // back before it: wait for both.
    await until("focus back on the View button", async () =>
      (await page.evaluate(() => document.activeElement?.getAttribute("data-print-id"))) === String(kept.id));
    await until("the picture is let go", async () => (await stage.locator("img").count()) === 0);

    await page.locator("#langSelect").selectOption("zh");
    assert.equal(await view.textContent(), "查看");
    await open();
    assert.equal(await page.locator("#previewTitle").textContent(), `订单 #${kPlainOrder}`);
    assert.match(await page.locator("#previewMeta").textContent(), /^按小票打印机的打印效果显示：宽 576 点，80 mm 纸。/);
    assert.equal(await page.locator("#zoomFit").textContent(), "适合窗口");
    for (const width of [1020, 600]) {
      await page.setViewportSize({ width, height: 780 });
      await page.screenshot({ path: path.join(options.artifacts, `preview-zh-${width === 1020 ? "1020x780" : "600x780"}.png`) });
    }
    await page.setViewportSize({ width: 1020, height: 780 });
    await page.locator("#previewClose").click();
    assert.ok(!(await dialog.evaluate((d) => d.open)));
    await page.locator("#langSelect").selectOption("en");

    // A print the agent no longer keeps says so in words.
    await page.evaluate(() => openPreview(987654, { order_number: "1001", time: "" }));
    await until("the dropped print's message", async () => (await stage.getAttribute("data-kind")) === "message");
    assert.match(await stage.textContent(), /^This print is no longer kept/);
    assert.ok(await page.locator("#previewDownload").isHidden());
    await page.keyboard.press("Escape");
    await until("the message let go", async () => (await page.locator(".stage-msg").count()) === 0);
    assert.ok(!(await dialog.evaluate((d) => d.open)));
  });

  it("a refused pairing code over a working pairing keeps it", async () => {
    const before = readJSON(agent.configPath);
    const kept = new URL(simA.url).host;
    await pair(pairingCode(simA.url, "sim_rotated_away", kNameA));
    const text = await feedbackIs("pairFeedback", "err", /^The store refused this pairing code: /);
    assert.ok(text.endsWith(` The agent stays paired with ${kept}.`), text);
    assert.match(await page.locator("#pairFeedback details code").textContent(), /^pairing not saved: poll HTTP 401/);
    const after = readJSON(agent.configPath);
    assert.deepEqual([after.store_url, after.auth_token], [before.store_url, before.auth_token]);
    await stateIs("connected");
    assert.equal(await page.locator("#statPrinter").textContent(), kNameA);
    assert.ok(!(await page.content()).includes("sim_rotated_away"));
    // A language switch rewrites the message.
    await page.locator("#langSelect").selectOption("zh");
    const zh = (await i18n("zh", "errPairingRefused")) + (await i18n("zh", "pairingKept")).replace("{host}", kept);
    assert.equal(await page.locator("#pairFeedback .fb-text").textContent(), zh);
    await noEnglishWords("refused pairing code");
    await page.locator("#langSelect").selectOption("en");
    await shoot("pairing_refused");
  });

  it("reports a refused token as its own state and clears the printer's name", async () => {
    // The store no longer takes the saved token (renewed in the plugin, say).
    await saveByHand(simA.url, "sim_rotated_away");
    await stateIs("token_refused");
    assert.equal(await page.locator("#statPrinter").textContent(), "—");
    assert.match(await page.locator("#banner").textContent(), /paste it in Step 1/);
    assert.match(await page.locator("#bannerRaw").textContent(), /poll HTTP 401/);
    assert.ok(!(await page.content()).includes("sim_rotated_away"));
    await shoot("token_refused");
  });

  it("counts down to the next try while the store fails, then connects", async () => {
    const simB = await startStoreSim(options.storeSim, dir, {
      jobs: [], token: "sim_b_" + crypto.randomBytes(8).toString("hex"), name: "b",
      args: ["-printer-name", kNameB, "-fail-polls", "3", "-fail-status", "500"] });
    sims.push(simB);
    // A pairing code would not be kept while the store fails, so the store is entered by hand.
    await saveByHand(simB.url, simB.token);
    await stateIs("reconnecting");
    assert.match(await page.locator("#bannerText").textContent(), /The store had a problem answering \(HTTP 500\)/);
    assert.notEqual(await page.locator("#statPrinter").textContent(), kNameA, "the previous store's name is gone");
    const seconds = async () => {
      const text = await page.locator("#bannerCountdown").textContent();
      const m = text.match(/^Next try in (\d+) s\.$/);
      return m ? Number(m[1]) : text === "Trying again now…" ? 0 : NaN;
    };
    const first = await until("a count-down", async () => (await seconds()) >= 2 && seconds());
    // The page learns of each failure from its next status request, so a new round may restart
    // the count; it ticks every second, so a few seconds always show it moving at least once.
    await until(`the count-down moving from ${first}`, async () => {
      const second = await seconds();
      return second < first || second > first + 1 || (await pill().getAttribute("data-state")) !== "reconnecting";
    }, 5000);
    await shoot("reconnecting");
    await stateIs("connected", 60000);
    await until("the new store printer's name", async () => (await page.locator("#statPrinter").textContent()) === kNameB);
  });

  it("shows a failing printer as a failed print, in words", async () => {
    const closed = await freePort();
    const simC = await startStoreSim(options.storeSim, dir, {
      jobs: oneJob("job-failing"), token: "sim_c_" + crypto.randomBytes(8).toString("hex"), name: "c" });
    sims.push(simC);
    await page.locator('.mode-card[data-mode="lan_9100"]').click();
    await page.locator("#lanHost").fill("127.0.0.1");
    await page.locator("#lanPort").fill(String(closed));
    await page.locator("#saveBtn").click();
    await feedbackIs("saveFeedback", "ok", /^Settings saved\.$/);
    await pair(simC.code);
    await stateIs("print_failed");
    const banner = await page.locator("#bannerText").textContent();
    assert.match(banner, new RegExp(`The network printer at 127\\.0\\.0\\.1:${closed} could not be reached`));
    assert.match(await page.locator("#bannerRaw").textContent(), /connection refused/);
    assert.equal(await page.locator("#statTarget").textContent(), `Network printer 127.0.0.1:${closed}`);
    const row = (await activityRows()).find((cells) => cells[2] === "2002");
    assert.equal(row[1], "Error");
    assert.match(row[3].words, /^Order #2002 could not be printed: The network printer at /);
    await shoot("print_failed");
  });

  it("saves unsaved output changes before the test print and says so", async () => {
    await page.locator('.mode-card[data-mode="preview_only"]').click();
    assert.ok(await page.locator("#dirtyMark").isVisible());
    await page.locator("#testBtnTop").click();
    await feedbackIs("topFeedback", "ok", /^Your changes were saved first\. Test page shown in preview \(not printed\)\.$/);
    await until("the feedback in view", () => inViewport("#topFeedback"));
    assert.equal(readJSON(agent.configPath).output_mode, "preview_only");
    assert.ok(await page.locator("#dirtyMark").isHidden());
    await until("the test print row", async () => (await activityRows()).some((cells) =>
      cells[1] === "Info" && cells[2] === "Test page" && cells[3].words === "Test page shown in preview (not printed)."));
    await stateIs("connected");
  });

  it("shows jobs held back while the printer is not set up", async (t) => {
    if (!("held_jobs" in (await status()).status)) {
      t.skip("the agent's status has no held_jobs yet");
      return;
    }
    const simD = await startStoreSim(options.storeSim, dir, {
      jobs: oneJob("job-held"), token: "sim_d_" + crypto.randomBytes(8).toString("hex"), name: "d" });
    sims.push(simD);
    // The page refuses an empty address, so the settings come in through the API.
    const saved = await page.evaluate(() => fetch("/api/config", { method: "POST",
      body: JSON.stringify({ output_mode: "lan_9100", lan_host: "", lan_port: 9100, poll_interval_sec: 2 }) }).then((r) => r.status));
    assert.equal(saved, 200);
    await page.reload();
    await pair(simD.code);
    await stateIs("held");
    assert.match(await page.locator("#bannerText").textContent(), /job\(s\) from the store are on hold.*No network printer address is set/);
    assert.equal(await page.locator("#bannerRaw").textContent(), "LAN printer IP/host is not configured");
    assert.ok((await activityRows()).some((cells) => /^1 job\(s\) on hold, not printed yet: No network printer address/.test(cells[3].words)));
    await shoot("held");
    await page.locator('.mode-card[data-mode="preview_only"]').click();
    await page.locator("#saveBtn").click();
    await feedbackIs("saveFeedback", "ok", /^Settings saved\.$/);
    await until("the held job printed", async () => (await status()).status.held_jobs === 0, kWaitLong);
  });

  it("holds jobs while the network printer is out of paper and shows its state on top", async (t) => {
    if (!("printer_state" in (await status()).status)) {
      t.skip("the agent's status has no printer_state yet");
      return;
    }
    const printer = await startStatusPrinter("paper_out");
    try {
      const simE = await startStoreSim(options.storeSim, dir, {
        jobs: oneJob("job-paper"), token: "sim_e_" + crypto.randomBytes(8).toString("hex"), name: "e" });
      sims.push(simE);
      await page.locator('.mode-card[data-mode="lan_9100"]').click();
      await page.locator("#lanHost").fill("127.0.0.1");
      await page.locator("#lanPort").fill(String(printer.port));
      await page.locator("#saveBtn").click();
      await feedbackIs("saveFeedback", "ok", /^Settings saved\.$/);
      await pair(simE.code);
      await stateIs("held");
      const chip = page.locator("#statPrinterState");
      await until("the printer's state beside the output", async () => (await chip.getAttribute("data-state")) === "paper_out");
      assert.equal(await chip.textContent(), "Out of paper");
      assert.equal(await chip.getAttribute("class"), "pstate err");
      assert.match(await chip.getAttribute("title"), /^Printer: Out of paper\. .*Checked /);
      assert.match(await page.locator("#bannerText").textContent(), /on hold.*The printer reports: out of paper\./);
      assert.deepEqual(printer.printed, [], "nothing printed while the paper is out");
      await until("the hold in the activity, in words", async () => (await activityRows()).some((cells) =>
        /^1 job\(s\) on hold, not printed yet: The printer reports: out of paper\./.test(cells[3].words)));
      await shoot("printer_paper_out");
      await page.locator("#langSelect").selectOption("zh");
      assert.equal(await chip.textContent(), "缺纸");
      await page.locator("#langSelect").selectOption("en");

      printer.setState("ready");
      await until("the held job printed", async () => (await status()).status.held_jobs === 0 && printer.printed.length === 1, kWaitLong);
      await stateIs("connected");
      await until("the printer ready", async () => (await chip.getAttribute("data-state")) === "ready");
      assert.equal(await chip.textContent(), "Ready");
      assert.equal(await chip.getAttribute("class"), "pstate ok");
      assert.equal(await pill().getAttribute("class"), "pill ok");
    } finally {
      // The later steps expect Preview Only again.
      await page.locator('.mode-card[data-mode="preview_only"]').click();
      await page.locator("#saveBtn").click();
      await feedbackIs("saveFeedback", "ok", /^Settings saved\.$/);
      await printer.close();
    }
    await until("no printer state for the preview", async () =>
      (await page.locator("#statPrinterState").getAttribute("data-state")) === "");
    assert.ok(await page.locator("#statPrinterState").isHidden());
  });

  it("reports what the store answered to Poll Now", async () => {
    await pair(simA.code);
    await stateIs("connected");
    await page.locator("#pollNowBtn").click();
    await feedbackIs("topFeedback", "ok", /^The store answered at .+\.$/);
  });

  it("speaks Chinese everywhere, keeps the choice at once across a reload", async () => {
    await page.locator("#langSelect").selectOption("zh");
    const wrong = await page.evaluate(() => Array.from(document.querySelectorAll("[data-i18n]"))
      .filter((el) => {
        let k = el.getAttribute("data-i18n");
        if (k === "authTokenHelp" && hasSavedToken) k = "authTokenSaved";
        if (currentPlatform !== "windows") k = { trayHint: "trayHintMac", autostart: "autostartMac" }[k] || k;
        return el.textContent !== I18N.zh[k].replace("{address}", location.origin);
      }).map((el) => el.getAttribute("data-i18n")));
    assert.deepEqual(wrong, []);
    assert.equal(await pill().textContent(), "已连接");
    assert.match(await page.locator("#bannerText").textContent(), /已连接到 127\.0\.0\.1:\d+。新订单将打印到：仅预览。/);
    assert.equal(await page.locator("#statTarget").textContent(), "仅预览");
    const rows = await activityRows();
    assert.ok(rows.every((cells) => ["信息", "警告", "错误"].includes(cells[1])), "level names in Chinese");
    assert.ok(rows.some((cells) => cells[3].words === "订单 #1001 已在预览中显示（未打印）。"));
    const [en, zh] = await page.evaluate(() => [I18N.en, I18N.zh]);
    assert.deepEqual(Object.keys(zh), Object.keys(en));
    assert.deepEqual(Object.keys(zh).filter((k) => !zh[k]), []);

    const uiLang = readJSON(agent.configPath).ui_lang;
    await page.reload();
    await until("the page in Chinese after a reload", async () =>
      (await page.evaluate(() => document.documentElement.lang)) === "zh-CN" &&
      (await page.locator("#langSelect").inputValue()) === "zh" && (await pill().textContent()) === "已连接");
    assert.equal(readJSON(agent.configPath).ui_lang, uiLang, "the choice is the browser's until a save");
    await page.locator("#saveBtn").click();
    await feedbackIs("saveFeedback", "ok", /^设置已保存。$/);
    assert.equal(readJSON(agent.configPath).ui_lang, "zh");
    await page.locator("#langSelect").selectOption("en");
    await page.reload();
    await until("the page in English after a reload", async () =>
      (await page.locator("#langSelect").inputValue()) === "en" && (await pill().textContent()) === "CONNECTED");
  });

  it("asks before disconnecting, then clears the store's details", async () => {
    const dialogs = [];
    page.once("dialog", (d) => { dialogs.push(d.message()); d.dismiss(); });
    await page.locator("#disconnectBtn").click();
    await until("the declined dialog", () => dialogs.length === 1);
    assert.match(dialogs[0], /^Disconnect from the store\?/);
    assert.equal((await status()).config.has_token, true, "declining keeps the pairing");

    page.once("dialog", (d) => { dialogs.push(d.message()); d.accept(); });
    await page.locator("#disconnectBtn").click();
    await feedbackIs("pairFeedback", "ok", /^Disconnected from the store\./);
    await stateIs("unpaired");
    assert.equal(await page.locator("#statPrinter").textContent(), "—");
    assert.equal(await page.locator("#statStore").textContent(), "—");
    assert.ok(await page.locator("#disconnectBtn").isHidden());
    const stored = readJSON(agent.configPath);
    assert.equal(stored.auth_token || "", "");
    assert.equal(stored.output_mode, "preview_only", "disconnect keeps the output");
  });

  it("says the agent is not running when it stops, and comes back with it", async () => {
    await agent.child.stop();
    await stateIs("agent_down", kWaitLong);
    assert.match(await page.locator("#bannerText").textContent(), /The agent is not answering/);
    for (const id of ["pairBtn", "saveBtn", "pollNowBtn", "testBtnTop", "lanHost"]) {
      assert.ok(await page.locator("#" + id).isDisabled(), `${id} is disabled`);
    }
    assert.ok(await page.locator("#langSelect").isEnabled());
    await shoot("agent_down");
    agent = { ...agent, ...(await startAgent(options.agent, dir, path.join(options.artifacts, "agent-restarted.log"), { port: agent.port })) };
    await stateIs("unpaired", kWaitLong);
    assert.ok(await page.locator("#pairBtn").isEnabled());
  });

  it("asks before quitting, then stops the agent", async () => {
    const dialogs = [];
    page.once("dialog", (d) => { dialogs.push(d.message()); d.dismiss(); });
    await page.locator("#quitBtn").click();
    await until("the declined dialog", () => dialogs.length === 1);
    assert.ok(!agent.child.exited, "declining keeps the agent running");

    page.once("dialog", (d) => { dialogs.push(d.message()); d.accept(); });
    await page.locator("#quitBtn").click();
    await feedbackIs("topFeedback", "warn", /^The agent has stopped\. Orders print again once it is started/);
    const { code, signal } = await agent.child.waitExit();
    assert.equal(signal, null);
    assert.equal(code, 0, agent.child.output());
    await stateIs("agent_down", kWaitLong);
    assert.match(await page.locator("#bannerText").textContent(), /The agent has stopped, as asked\./);
    assert.ok(!/crash/i.test(await page.locator("body").innerText()));
  });

  it("raised no script errors", () => {
    assert.deepEqual(pageErrors, []);
  });
});
