#!/bin/sh
# The worst print documents through the real agent: tarnwick-store-sim hands one job (its poll
# reply just under 4 MiB) to a headless agent in driver mode whose lp is a stand-in on PATH that
# reads the PDF. Meanwhile a local client asks /api/status every 50 ms. Per document: the outcome
# (the acknowledgement the store got), the agent's peak resident memory, its CPU time from the
# poll to the acknowledgement, and the slowest /api/status reply. Everything stays on 127.0.0.1
# in a temporary HOME.
#   bench/worst_document_agent.sh [build-dir]      (default: build; use a Release build)
set -eu
BUILD="${1:-build}"
for b in tarnwick-agent tarnwick-store-sim; do
  [ -x "$BUILD/$b" ] || { echo "no $b in $BUILD" >&2; exit 1; }
done
exec python3 - "$BUILD" <<'PY'
import http.client, json, os, shutil, signal, socket, subprocess, sys, tempfile, threading, time

build = os.path.abspath(sys.argv[1])
agent_bin, sim_bin = os.path.join(build, "tarnwick-agent"), os.path.join(build, "tarnwick-store-sim")
reply_limit = 4 << 20
tick = os.sysconf("SC_CLK_TCK")

def op(kind, **kw):
    return dict(op=kind, **kw)

def fill(item, paper=80):
    each = len(json.dumps(item, separators=(",", ":"))) + 1
    return {"paper_width_mm": paper,
            "copies": [{"copy_index": 1, "ops": [item] * ((reply_limit - 4096) // each)}]}

qr = op("qr", value="https://shop.test/orders/1024?key=" + "Q" * 72, caption="Order 1024")
docs = [
    ("text lines filling 4 MiB (printed)", fill(op("text", text="x"))),
    ("421,000-letter word on 1000 mm paper (printed)",
     {"paper_width_mm": 1000, "copies": [{"copy_index": 1, "ops": [op("text", text="i" * 421000)]}]}),
    ("1000 label pages (printed)",
     {"paper_size": "4x6in", "copies": [{"copy_index": 0, "ops": [op("text", text="n" * 60)] * 160}] * 250}),
    ("QR codes filling 4 MiB (refused)", fill(qr)),
    ("barcode value filling 4 MiB (refused)",
     {"copies": [{"copy_index": 1, "ops": [op("barcode", value="A" * (reply_limit - 4096))]}]}),
    ("empty operations filling 4 MiB (nothing to draw)", fill({})),
    ("empty copies filling 4 MiB (refused)",
     {"paper_size": "4x6in", "copies": [{"copy_index": 1, "ops": []}] * ((reply_limit - 4096) // 26)}),
]

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def proc_value(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0

def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick

def run(name, doc):
    home = tempfile.mkdtemp(prefix="tarnwick-worst-")
    try:
        bindir = os.path.join(home, "bin")
        os.makedirs(bindir)
        for tool, body in (("lp", "cat >/dev/null\necho 'request id is Bench-1 (1 file(s))'"),
                           ("lpstat", "echo 'Bench accepting requests since Sun 20 Dec 2026'")):
            path = os.path.join(bindir, tool)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(path, 0o755)
        job = {"job_token": "worst-1", "order_id": 1, "order_number": "1", "locale": "en",
               "paper_size": doc.get("paper_size", ""), "paper_width_mm": doc.get("paper_width_mm", 0),
               "render_mode": "print_ir", "print_ir": doc}
        jobs = os.path.join(home, "jobs.json")
        with open(jobs, "w") as f:
            json.dump([job], f, separators=(",", ":"))
        size = os.path.getsize(jobs)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "xdg"),
                   PATH=bindir + ":/usr/bin:/bin")
        ready, acks = os.path.join(home, "store.url"), os.path.join(home, "acks.jsonl")
        sim = subprocess.Popen([sim_bin, "-listen", "127.0.0.1:0", "-token", "worst-token",
                                "-jobs", jobs, "-interval", "1", "-ready-file", ready,
                                "-ack-log", acks], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        try:
            while not (os.path.exists(ready) and open(ready).read().strip()):
                time.sleep(0.02)
            url = open(ready).read().strip()
            os.makedirs(os.path.join(home, "c"))
            config = os.path.join(home, "c", "config.json")
            with open(config, "w") as f:
                json.dump({"store_url": url, "auth_token": "worst-token", "output_mode": "windows_gdi",
                           "windows_printer_name": "Bench", "poll_interval_sec": 60}, f)
            port = free_port()
            agent = subprocess.Popen([agent_bin, "-headless", "-config", config,
                                      "-addr", "127.0.0.1:%d" % port], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                return measure(agent, port, acks, size, os.path.join(home, "c", "ui-key"))
            finally:
                agent.send_signal(signal.SIGTERM)
                agent.wait(timeout=10)
        finally:
            sim.send_signal(signal.SIGTERM)
            sim.wait(timeout=10)
    finally:
        shutil.rmtree(home, ignore_errors=True)

# The agent's API answers only requests that carry its page key, made beside its settings.
def status(port, key_path):
    try:
        with open(key_path) as f:
            key = f.read().strip()
    except OSError:
        key = ""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("GET", "/api/status", headers={"X-Agent-Key": key})
    r = conn.getresponse()
    r.read()
    conn.close()
    return r.status

def measure(agent, port, acks, size, key_path):
    start = time.perf_counter()
    cpu0 = None
    slowest, asked = 0.0, 0
    while time.perf_counter() - start < 120:
        t = time.perf_counter()
        try:
            code = status(port, key_path)
        except (ConnectionError, OSError):
            time.sleep(0.01)
            continue
        took = time.perf_counter() - t
        if cpu0 is None:
            cpu0 = cpu_seconds(agent.pid)  # the agent is up; its poll follows
        else:
            slowest, asked = max(slowest, took), asked + 1
        if code != 200:
            raise SystemExit("status answered %d" % code)
        if os.path.exists(acks) and open(acks).read().strip():
            break
        time.sleep(0.05)
    else:
        raise SystemExit("no acknowledgement within 120 s")
    ack = json.loads(open(acks).read().splitlines()[0])
    return {"reply": size, "ack": ack, "peak": proc_value(agent.pid, "VmHWM"),
            "cpu": cpu_seconds(agent.pid) - cpu0, "slowest": slowest, "asked": asked}

print("%-48s %8s %9s %7s %9s  %s" % ("document", "reply", "peak RSS", "CPU", "status", "acknowledgement"))
for name, doc in docs:
    r = run(name, doc)
    ack = r["ack"]
    said = "printed" if ack.get("success") else "failed: " + str(ack.get("message", ack.get("error", "")))
    print("%-48s %6.2fMi %6.1fMiB %6.2fs %7.0fms  %s" % (name, r["reply"] / 1048576.0, r["peak"] / 1024.0,
          r["cpu"], r["slowest"] * 1000, said[:110]))
PY
