// The agent's web page in headless Chromium, against the real agent and the store simulator:
// pairing (by keyboard), saving, test print, store jobs in the activity table, both languages,
// the saved token kept out of the page, disconnect and quit. The steps run in order and share
// one agent, one simulator and one page, as a user's session does.
//
//   node page_test.mjs --agent <tarnwick-agent> --store-sim <tarnwick-store-sim> --artifacts <dir>
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  findChromium, kChromiumArgs, makeTempDir, missingTool, parseOptions, readJSON, startAgent,
  startStoreSim, until,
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

// English texts the page's behaviour rests on.
const EN = {
  savedMsg: "Settings saved! Connecting to store…",
  pairedMsg: "Paired successfully! Now choose your printer in Step 2 and click Print Test Page.",
  testOk: "Test ticket sent to printer!",
  pollOk: "Triggered immediate poll.",
  disconnectedMsg: "Disconnected from store. Paste a new Pairing Code in Step 1 whenever ready.",
  quitConfirm: "Stop Tarnwick Local Print Agent background service?",
  quitDone: "Tarnwick Agent has stopped. You may close this tab.",
  emptyCode: "Please paste a TKPAIR:... code first.",
};
const kPreviewName = "Preview Only (No Hardware)";
const kMarkupOrder = "<b>x</b>";
const kPlainOrder = "1001";

const token = "sim_browser_" + crypto.randomBytes(12).toString("hex");
const jobs = [
  { job_token: "job-plain", order_id: 1, order_number: kPlainOrder, locale: "en",
    preview_lines: ["Order #1001", "1 x Coffee", "[--- CUT ---]"] },
  { job_token: "job-markup", order_id: 2, order_number: kMarkupOrder, locale: "en",
    preview_lines: ["Order <b>x</b>", "<script>alert(1)</script>"] },
];

fs.mkdirSync(options.artifacts, { recursive: true });

describe("agent web page", { timeout: 180000 }, () => {
  let dir, sim, agent, browser, page;
  const pageErrors = [];

  const notice = () => page.locator("#notice");
  const pill = () => page.locator("#statePill").textContent();
  const noticeIs = (text, ok) =>
    until(`notice "${text}"`, async () =>
      (await notice().textContent()) === text &&
      (await notice().getAttribute("class")) === `notice ${ok ? "ok" : "err"}`);
  const pillIs = (state) => until(`pill ${state}`, async () => (await pill()) === state);
  const activityRows = () =>
    page.$$eval("#activityBody tr", (rows) =>
      rows.map((r) => Array.from(r.cells, (c) => c.textContent)));
  // The settings as the agent shows them to the page.
  const agentView = async () => (await (await fetch(agent.url + "api/status")).json()).config;
  const storeAcks = async () =>
    (await fetch(sim.url + "/sim/acks", { headers: { Authorization: "Bearer " + token } })).json();
  const screenshot = (name, fullPage) =>
    page.screenshot({ path: path.join(options.artifacts, name), fullPage });

  before(async () => {
    dir = makeTempDir();
    sim = await startStoreSim(options.storeSim, dir, { jobs, token });
    agent = await startAgent(options.agent, dir, path.join(options.artifacts, "agent.log"));
    browser = await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      args: kChromiumArgs,
      env: { ...process.env, HOME: agent.home, XDG_CONFIG_HOME: path.join(agent.home, ".config") },
    });
    const context = await browser.newContext({ viewport: { width: 1020, height: 780 }, locale: "en-US" });
    page = await context.newPage();
    page.on("pageerror", (err) => pageErrors.push(err.message));
    await page.goto(agent.url);
  });

  after(async () => {
    // The last state seen, for a look after a failure.
    await page?.screenshot({ path: path.join(options.artifacts, "page-last.png"), fullPage: true })
      .catch(() => {});
    await browser?.close();
    await agent?.child.stop();
    await sim?.child.stop();
    if (sim) fs.copyFileSync(sim.child.logPath, path.join(options.artifacts, "store-sim.log"));
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it("shows the agent's state and the texts for a non-Windows platform", async () => {
    await pillIs("UNCONFIGURED");
    assert.equal(await page.title(), "Tarnwick Local Print Agent");
    assert.ok(await page.locator("#quitBtn").isVisible(), "Quit Agent is shown off Windows");
    assert.ok(await page.locator("#disconnectBtn").isHidden(), "nothing saved, no Disconnect");
    assert.match(await page.locator('[data-i18n="trayHint"]').textContent(), /in the background/);
    assert.match(await page.locator('[data-i18n="autostart"]').textContent(), /when I log in/);
    assert.equal(await page.locator("#outputMode").inputValue(), "lan_9100");
    assert.ok(await page.locator("#lanPanel").isVisible());
    const { status } = await (await fetch(agent.url + "api/status")).json();
    if (status.recent_activity.length === 0) assert.deepEqual(await activityRows(), [["—"]]);
    const uid = (await agentView()).device_uid;
    assert.ok(uid, "the agent has a device UID");
    assert.equal(await page.locator("#deviceUid").inputValue(), uid);
  });

  it("refuses an empty or bad pairing code, reached by keyboard", async () => {
    await page.locator("body").focus();
    await until("focus on the pairing field", async () => {
      await page.keyboard.press("Tab");
      return (await page.evaluate(() => document.activeElement?.id)) === "pairCode";
    }, 5000);
    for (const blank of ["", "  \t "]) {
      await page.locator("#pairCode").fill(blank);
      await page.keyboard.press("Enter");
      await noticeIs(EN.emptyCode, false);
      await page.locator("#notice").evaluate((n) => { n.textContent = ""; });
    }

    await page.locator("#pairCode").fill("");
    await page.keyboard.type("TKPAIR:not*base64");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "pairBtn");
    await page.keyboard.press("Enter");
    await until("the agent's refusal", async () =>
      (await notice().getAttribute("class")) === "notice err" &&
      ![EN.emptyCode, "Pairing failed"].includes(await notice().textContent()));
    assert.equal(await pill(), "UNCONFIGURED");
    assert.equal((await agentView()).store_url, "");
  });

  it("shows the panel of each output and keeps what is typed across refreshes", async () => {
    await page.getByRole("button", { name: "Windows Driver" }).click();
    assert.ok(await page.locator("#usbPanel").isVisible());
    assert.ok(await page.locator("#lanPanel").isHidden());
    assert.match(await page.locator("#modeTip").textContent(), /^Driver mode/);
    await page.getByRole("button", { name: "USB Thermal Raw" }).click();
    assert.match(await page.locator("#modeTip").textContent(), /^Raw mode/);
    assert.ok((await page.locator("#winPrinter option").count()) >= 1);
    await page.getByRole("button", { name: "Refresh Printer List" }).click();
    await noticeIs("Refreshed Windows printer list.", true);

    await page.locator("#pollInterval").fill("7");
    await page.waitForResponse((r) => r.url().endsWith("/api/status"));
    await page.waitForTimeout(50);
    assert.equal(await page.locator("#pollInterval").inputValue(), "7");
  });

  it("saves Preview Only", async () => {
    await page.getByRole("button", { name: kPreviewName }).click();
    assert.equal(await page.locator("#outputMode").inputValue(), "preview_only");
    assert.ok(await page.locator("#lanPanel").isHidden());
    assert.equal(
      await page.locator('.mode-card[data-mode="preview_only"]').getAttribute("aria-pressed"), "true");
    await page.getByRole("button", { name: "Save & Connect" }).click();
    await noticeIs(EN.savedMsg, true);
    const stored = readJSON(agent.configPath);
    assert.equal(stored.output_mode, "preview_only");
    assert.equal(stored.poll_interval_sec, 7);
    await until("target Preview Only", async () =>
      (await page.locator("#statTarget").textContent()) === kPreviewName);
  });

  it("pairs with the simulator's code by keyboard and connects", async () => {
    await page.locator("#pairCode").fill("");
    await page.locator("#pairCode").focus();
    await page.keyboard.type(sim.code);
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "pairBtn");
    await page.keyboard.press("Enter");
    await noticeIs(EN.pairedMsg, true);
    await pillIs("CONNECTED");
    assert.equal(await page.locator("#storeUrl").inputValue(), sim.url);
    assert.equal(await page.locator("#pairCode").inputValue(), "");
    assert.ok(await page.locator("#disconnectBtn").isVisible());
    await until("the store printer's name", async () =>
      (await page.locator("#statPrinter").textContent()) !== "—");
    assert.equal(readJSON(agent.configPath).output_mode, "preview_only", "pairing keeps the output");
  });

  it("never shows the saved token", async () => {
    assert.equal(await page.locator("#authToken").inputValue(), "");
    assert.equal(await page.locator("#authTokenHelp").textContent(),
      "A token is saved. Leave this field blank to keep it.");
    const status = await page.evaluate(() => fetch("/api/status").then((r) => r.text()));
    assert.ok(!status.includes(token), "status reply carries the token");
    assert.ok(!(await page.content()).includes(token), "page carries the token");

    // A token the store no longer knows: the error line gets the re-pairing hint.
    await page.locator("summary", { hasText: "Or enter the store URL and token by hand" }).click();
    await page.locator("#authToken").fill("sim_rotated_away");
    await page.getByRole("button", { name: "Save & Connect" }).click();
    await noticeIs(EN.savedMsg, true);
    await pillIs("RECONNECTING");
    assert.equal(await page.locator("#statePill").getAttribute("class"), "pill err");
    const line = await until("the error line", () => page.locator("#errorLine").textContent());
    assert.match(line, /^Error: .*401.* \(retry in \d+s\) — the saved printer token was rotated/);
    assert.ok(!(await page.content()).includes("sim_rotated_away"));

    // The right token again, with stray blanks: saved trimmed, connected, and out of view.
    await page.locator("#authToken").fill(`  ${token} `);
    await page.getByRole("button", { name: "Save & Connect" }).click();
    await noticeIs(EN.savedMsg, true);
    assert.equal(await page.locator("#authToken").inputValue(), "");
    assert.ok(!(await page.content()).includes(token));
    assert.equal(readJSON(agent.configPath).auth_token, token);
    await pillIs("CONNECTED");
  });

  it("lists the store's jobs in the activity table, markup as text", async () => {
    const rows = await until("both jobs in the activity table", async () => {
      const r = await activityRows();
      const orders = r.map((cells) => cells[2]);
      return orders.includes(kPlainOrder) && orders.includes(kMarkupOrder) && r;
    });
    const markup = rows.find((cells) => cells[2] === kMarkupOrder);
    assert.equal(markup[1], "INFO");
    assert.ok(markup[3].startsWith(`Printed Order #${kMarkupOrder} (`), markup[3]);
    assert.ok(markup[3].endsWith(`-> ${kPreviewName}`), markup[3]);
    assert.equal(await page.locator("#activityBody b, #activityBody script").count(), 0);
    assert.equal(
      await page.locator("#activityBody td.lvl-info").first().evaluate((td) => getComputedStyle(td).color),
      "rgb(15, 107, 47)");
    await until("printed count 2", async () =>
      (await page.locator("#statPrinted").textContent()) === "2");
    // A refresh with nothing new leaves the table alone, so a message can be selected and copied.
    const selected = await page.evaluate(() => {
      const cell = document.querySelector("#activityBody td.msg");
      getSelection().selectAllChildren(cell);
      return getSelection().toString();
    });
    await page.waitForResponse((r) => r.url().endsWith("/api/status"));
    await page.waitForTimeout(50);
    assert.equal(await page.evaluate(() => getSelection().toString()), selected);

    const acks = await storeAcks();
    assert.deepEqual(acks.map((a) => [a.job_token, a.success]).sort(),
      [["job-markup", true], ["job-plain", true]]);
  });

  it("prints a test page", async () => {
    await page.locator("#testBtnTop").click();
    await noticeIs(EN.testOk, true);
    await until("the test print row", async () => (await activityRows()).some((cells) =>
      cells[1] === "INFO" && cells[2] === "TEST" &&
      cells[3] === `Printed local hardware test ticket to ${kPreviewName}`));
  });

  it("polls at once on request", async () => {
    await page.getByRole("button", { name: "Poll Now" }).click();
    await noticeIs(EN.pollOk, true);
    await pillIs("CONNECTED");
  });

  it("switches to 简体中文 and back, laid out at 1020 and 600 pixels", async () => {
    const shot = new Set();
    for (const lang of ["en", "zh", "en"]) {
      await page.locator("#langSelect").selectOption(lang);
      const wrong = await page.evaluate((l) => {
        const key = (el) => {
          const k = el.getAttribute("data-i18n");
          if (k === "authTokenHelp" && hasSavedToken) return "authTokenSaved";
          if (currentPlatform === "windows") return k;
          return { trayHint: "trayHintMac", autostart: "autostartMac" }[k] || k;
        };
        return Array.from(document.querySelectorAll("[data-i18n]"))
          .filter((el) => el.textContent !== I18N[l][key(el)])
          .map((el) => el.getAttribute("data-i18n"));
      }, lang);
      assert.deepEqual(wrong, [], `elements not in ${lang}`);
      assert.equal(await page.evaluate(() => document.documentElement.lang), lang === "zh" ? "zh-CN" : "en");
      const expected = lang === "zh"
        ? { step1Title: "连接您的商店", pairBtn: "配对并连接", colMsg: "消息", title: "Tarnwick 本地打印助手" }
        : { step1Title: "Connect your store", pairBtn: "Pair & Connect", colMsg: "Message", title: "Tarnwick Local Print Agent" };
      for (const [k, text] of Object.entries(expected)) {
        assert.equal(await page.locator(`[data-i18n="${k}"]`).first().textContent(), text, k);
      }
      assert.equal(await page.title(), expected.title);

      if (shot.has(lang)) continue;
      shot.add(lang);
      for (const width of [1020, 600]) {
        await page.setViewportSize({ width, height: 780 });
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
        assert.ok(overflow <= 0, `${lang} at ${width} px is ${overflow} px too wide`);
        if (width === 1020) await screenshot(`page-${lang}-1020x780.png`, false);
        await screenshot(`page-${lang}-${width}-full.png`, true);
      }
      await page.setViewportSize({ width: 1020, height: 780 });
    }
    const keys = await page.evaluate(() => [Object.keys(I18N.en), Object.keys(I18N.zh)]);
    assert.equal(keys[0].length, 65);
    assert.deepEqual(keys[1], keys[0]);
  });

  it("keeps the chosen language with the next save", async () => {
    for (const [lang, saved, htmlLang] of [["zh", "设置已保存！正在连接商店…", "zh-CN"], ["en", EN.savedMsg, "en"]]) {
      await page.locator("#langSelect").selectOption(lang);
      await page.getByRole("button", { name: lang === "zh" ? "保存并连接" : "Save & Connect" }).click();
      await noticeIs(saved, true);
      assert.equal(readJSON(agent.configPath).ui_lang, lang);
      await page.reload();
      await until(`the page in ${lang} after a reload`, async () =>
        (await page.evaluate(() => document.documentElement.lang)) === htmlLang &&
        (await page.locator("#langSelect").inputValue()) === lang);
    }
    await pillIs("CONNECTED");
  });

  it("disconnects from the store", async () => {
    await page.getByRole("button", { name: "Disconnect" }).click();
    await noticeIs(EN.disconnectedMsg, true);
    await pillIs("UNCONFIGURED");
    assert.ok(await page.locator("#disconnectBtn").isHidden());
    assert.equal(await page.locator("#storeUrl").inputValue(), "");
    assert.equal(await page.locator("#authTokenHelp").textContent(),
      "The bearer token the plugin shows for this printer.");
    const stored = readJSON(agent.configPath);
    assert.equal(stored.store_url || "", "");
    assert.equal(stored.auth_token || "", "");
    assert.equal(stored.output_mode, "preview_only", "disconnect keeps the output");
  });

  it("asks before quitting, then stops the agent", async () => {
    const dialogs = [];
    page.once("dialog", (d) => { dialogs.push(d.message()); d.dismiss(); });
    await page.getByRole("button", { name: "Quit Agent" }).click();
    await until("the declined dialog", () => dialogs.length === 1);
    const stillUp = await page.evaluate(() => fetch("/api/status").then((r) => r.ok));
    assert.ok(stillUp && !agent.child.exited, "declining keeps the agent running");

    page.once("dialog", (d) => { dialogs.push(d.message()); d.accept(); });
    await page.getByRole("button", { name: "Quit Agent" }).click();
    await noticeIs(EN.quitDone, true);
    assert.deepEqual(dialogs, [EN.quitConfirm, EN.quitConfirm]);
    const { code, signal } = await agent.child.waitExit();
    assert.equal(signal, null);
    assert.equal(code, 0, agent.child.output());
  });

  it("raised no script errors", () => {
    assert.deepEqual(pageErrors, []);
  });
});
