// Pieces for the browser suite: finding Chromium and playwright-core, a private temporary
// folder, free loopback ports, and the agent and the store simulator as child processes.
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

// ctest's SKIP_RETURN_CODE for this suite.
export const kSkipExit = 77;

// Generous for sanitizer builds; a sound agent answers within a fraction of it.
export const kLimitMs = 20000;

// Chromium makes no outside connections with these (this machine's network is closed anyway);
// playwright adds --no-sandbox itself.
export const kChromiumArgs = [
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--disable-gpu",
  "--disable-quic",
];

export function parseOptions(argv) {
  const { values } = parseArgs({
    args: argv,
    options: {
      agent: { type: "string" },
      "store-sim": { type: "string" },
      artifacts: { type: "string" },
    },
  });
  return {
    agent: values.agent || process.env.TARNWICK_AGENT_BINARY || "",
    storeSim: values["store-sim"] || process.env.TARNWICK_STORE_SIM_BINARY || "",
    artifacts: values.artifacts || path.join(process.cwd(), "test-artifacts", "browser"),
  };
}

// TARNWICK_CHROMIUM names the browser; otherwise the first chromium on PATH.
export function findChromium() {
  const chosen = process.env.TARNWICK_CHROMIUM;
  if (chosen) return isExecutable(chosen) ? chosen : "";
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    if (!dir) continue;
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      if (isExecutable(candidate)) return candidate;
    }
  }
  return "";
}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// Without a tool the suite cannot run: under CI that is a failure, elsewhere a skip.
export function missingTool(what) {
  const ci = process.env.CI === "true";
  console.error(`${ci ? "FAIL" : "SKIP"}: ${what}`);
  process.exit(ci ? 1 : kSkipExit);
}

export function makeTempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-browser-"));
}

// A loopback port that was free a moment ago, from below the range (32768 and up) the system
// hands out by itself, so no other program's connection or listener takes it before use.
export async function freePort() {
  for (let attempt = 0; attempt < 100; attempt++) {
    const port = 20000 + crypto.randomInt(12768);
    const free = await new Promise((resolve) => {
      const server = net.createServer();
      server.once("error", () => resolve(false));
      server.listen(port, "127.0.0.1", () => server.close(() => resolve(true)));
    });
    if (free) return port;
  }
  throw new Error("no free loopback port");
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Thrown from an `until` condition to give up at once.
export class Fatal extends Error {}

// Checks `condition` every 50 ms until it returns a truthy value, which is returned; throws
// naming `what` (and the last value seen) when `limit` passes.
export async function until(what, condition, limit = kLimitMs) {
  const deadline = Date.now() + limit;
  let last;
  for (;;) {
    try {
      last = await condition();
      if (last) return last;
    } catch (err) {
      if (err instanceof Fatal) throw err;
      last = err;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(50);
  }
}

// A started program whose standard output and error go to one log file; stop() sends SIGTERM to
// this process only.
export class Child {
  constructor(program, args, { env, logPath }) {
    this.logPath = logPath;
    const log = fs.openSync(logPath, "w");
    this.proc = spawn(program, args, { env, stdio: ["ignore", log, log] });
    fs.closeSync(log);
    this.exit = new Promise((resolve) => {
      this.proc.once("exit", (code, signal) => resolve({ code, signal }));
      this.proc.once("error", (err) => resolve({ code: null, signal: null, error: err }));
    });
    this.exited = false;
    this.exit.then(() => (this.exited = true));
  }

  output() {
    try {
      return fs.readFileSync(this.logPath, "utf8");
    } catch {
      return "";
    }
  }

  // Resolves to the exit record, or rejects when the process lingers past `limit`.
  async waitExit(limit = kLimitMs) {
    let timer;
    const timeout = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${this.proc.spawnfile} did not exit`)), limit);
    });
    try {
      return await Promise.race([this.exit, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  async stop() {
    if (this.exited || this.proc.pid === undefined) return;
    this.proc.kill("SIGTERM");
    try {
      await this.waitExit();
    } catch {
      this.proc.kill("SIGKILL");
      await this.exit;
    }
  }
}

// The store simulator on a free loopback port with the given jobs and bearer token; resolves
// with its URL and pairing code once it is listening.
// `args` adds simulator options (a printer name, failing polls); each simulator keeps its files in
// its own folder `name` under `dir`.
export async function startStoreSim(binary, dir, { jobs, token, args = [], name = "store" }) {
  const own = path.join(dir, name);
  fs.mkdirSync(own, { recursive: true });
  const jobsPath = path.join(own, "jobs.json");
  const readyPath = path.join(own, "store.url");
  fs.writeFileSync(jobsPath, JSON.stringify(jobs, null, 2));
  const child = new Child(
    binary,
    ["-listen", "127.0.0.1:0", "-token", token, "-jobs", jobsPath, "-ready-file", readyPath,
     "-interval", "2", ...args],
    { env: process.env, logPath: path.join(own, "store-sim.log") },
  );
  const url = await until("the store simulator's ready file", () => {
    if (child.exited) throw new Fatal("store simulator exited:\n" + child.output());
    return fs.existsSync(readyPath) && fs.readFileSync(readyPath, "utf8").trim();
  });
  const code = await until("the pairing code", () => child.output().match(/TKPAIR:\S+/)?.[0]);
  return { child, url, code, token };
}

// The programs the agent may start as its app window; each records the address it was given.
const kWindowPrograms = ["google-chrome", "google-chrome-stable", "microsoft-edge", "brave-browser",
  "chromium", "chromium-browser", "xdg-open"];

function fakeWindowPrograms(dir) {
  const bin = path.join(dir, "window-bin");
  const record = path.join(dir, "windows.log");
  fs.mkdirSync(bin, { recursive: true });
  for (const name of kWindowPrograms) {
    fs.writeFileSync(path.join(bin, name), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`, { mode: 0o755 });
  }
  return { bin, record };
}

function readLines(file) {
  try {
    return fs.readFileSync(file, "utf8").split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

// The agent as a desktop start, with its settings file and a private HOME inside `dir`; the app
// window it opens is a fake program that records its address. Resolves once its web page answers,
// with `windowURL`, the one-time address the window was given. Given the `port` of an earlier run
// in the same `dir`, it is that agent started again.
export async function startAgent(binary, dir, logPath, { port: fixedPort } = {}) {
  const port = fixedPort || (await freePort());
  const home = path.join(dir, "home");
  fs.mkdirSync(path.join(home, ".config"), { recursive: true });
  const configPath = path.join(dir, "config.json");
  const windows = fakeWindowPrograms(dir);
  const opened = readLines(windows.record).length;
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"),
                PATH: windows.bin + path.delimiter + (process.env.PATH || "") };
  const child = new Child(binary, ["-config", configPath, "-addr", `127.0.0.1:${port}`], { env, logPath });
  const url = `http://127.0.0.1:${port}/`;
  const agent = { child, url, configPath, home, port, binary, env };
  const windowURL = await until("the agent's app window", () => {
    if (child.exited) throw new Fatal("agent exited:\n" + agentLog(agent));
    const line = readLines(windows.record)[opened];
    return line && line.startsWith("--app=") && line.slice("--app=".length);
  });
  await until("the agent's web page", async () => {
    if (child.exited) throw new Fatal("agent exited:\n" + agentLog(agent));
    return (await agentFetch(agent, "api/status")).ok;
  });
  return { ...agent, windowURL };
}

// What the agent logged (a desktop start logs to the file beside its settings only).
export function agentLog(agent) {
  try {
    return fs.readFileSync(path.join(path.dirname(agent.configPath), "agent.log"), "utf8");
  } catch {
    return "";
  }
}

// The agent's page key, from the settings folder of the agent the suite started.
export function agentKey(agent) {
  try {
    return fs.readFileSync(path.join(path.dirname(agent.configPath), "ui-key"), "utf8").trim();
  } catch {
    return "";
  }
}

// A request of this user's programs to the agent's API: it carries the page key.
export function agentFetch(agent, apiPath, init = {}) {
  return fetch(agent.url + apiPath, { ...init, headers: { ...init.headers, "X-Agent-Key": agentKey(agent) } });
}

// A fresh one-time address of the running agent's page, as `tarnwick-agent -url` prints it.
export async function pageAddress(agent) {
  const asking = spawn(agent.binary, ["-url", "-config", agent.configPath], { env: agent.env });
  let out = "";
  asking.stdout.on("data", (chunk) => (out += chunk));
  const code = await new Promise((resolve) => asking.once("exit", resolve));
  if (code !== 0) throw new Error(`tarnwick-agent -url exited with ${code}`);
  return out.trim();
}

// The three status bytes a receipt printer answers to DLE EOT 1, 2 and 4, per state.
const kStatusBytes = {
  ready: [0x16, 0x12, 0x12],
  paper_out: [0x1e, 0x32, 0x72],  // offline, stopped by paper end, paper end
  cover_open: [0x1e, 0x16, 0x12],
};

// A network receipt printer on a free loopback port: it answers real-time status requests
// (DLE EOT n) in the state set with setState and keeps every other byte it is sent as printed.
export async function startStatusPrinter(state = "ready") {
  const printer = { state, printed: [], sockets: new Set() };
  const server = net.createServer((socket) => {
    printer.sockets.add(socket);
    socket.on("close", () => printer.sockets.delete(socket));
    socket.on("error", () => {});
    let pending = Buffer.alloc(0);
    const job = [];
    socket.on("data", (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      let i = 0;
      while (i < pending.length) {
        if (pending[i] === 0x10 && i + 2 >= pending.length) break;  // a request cut in two
        if (pending[i] === 0x10 && pending[i + 1] === 0x04 && [1, 2, 4].includes(pending[i + 2])) {
          socket.write(Buffer.from([kStatusBytes[printer.state][[1, 2, 4].indexOf(pending[i + 2])]]));
          i += 3;
        } else {
          job.push(pending[i]);
          i += 1;
        }
      }
      pending = pending.subarray(i);
    });
    socket.on("end", () => {
      if (job.length > 0) printer.printed.push(Buffer.from(job));
      socket.end();
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  printer.port = server.address().port;
  printer.setState = (next) => { printer.state = next; };
  printer.close = () => new Promise((resolve) => {
    for (const socket of printer.sockets) socket.destroy();
    server.close(() => resolve());
  });
  return printer;
}

export function readJSON(file) {
  return JSON.parse(fs.readFileSync(file, "utf8"));
}
