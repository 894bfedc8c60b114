#!/bin/sh
# Whole-process figures of the real agent: start-up to the first status reply, /api/status
# latency (p50/p99 over 1000 requests from a local client, one connection each, as the page
# makes them), the same latency while one local client holds 200 silent and 200 header-trickling
# connections open, resident memory after start and after the requests, thread count, and stop
# time.
# A fake lpstat on PATH answers at once, so the figures are the agent's own and not CUPS's.
#   bench/agent_process.sh [build-dir]      (default: build; use a Release build)
set -eu
BUILD="${1:-build}"
AGENT="$BUILD/tarnwick-agent"
[ -x "$AGENT" ] || { echo "no agent at $AGENT" >&2; exit 1; }
exec python3 - "$AGENT" <<'PY'
import http.client, os, signal, socket, statistics, subprocess, sys, tempfile, threading, time

agent = os.path.abspath(sys.argv[1])
requests = 1000
home = tempfile.mkdtemp(prefix="tarnwick-bench-")
bindir = os.path.join(home, "bin")
os.makedirs(bindir)
lpstat = os.path.join(bindir, "lpstat")
with open(lpstat, "w") as f:
    f.write("#!/bin/sh\necho 'Kitchen accepting requests since Sun 20 Dec 2026'\n"
            "echo 'Bar accepting requests since Sun 20 Dec 2026'\n")
os.chmod(lpstat, 0o755)

with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]

env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "xdg"),
           PATH=bindir + ":/usr/bin:/bin")
start = time.perf_counter()
proc = subprocess.Popen([agent, "-headless", "-config", os.path.join(home, "c", "config.json"),
                         "-addr", "127.0.0.1:%d" % port],
                        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)

key_path = os.path.join(home, "c", "ui-key")
key = ""

# The agent's API answers only requests that carry its page key.
def status():
    global key
    if not key:
        with open(key_path) as f:
            key = f.read().strip()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("GET", "/api/status", headers={"X-Agent-Key": key})
    r = conn.getresponse()
    body = r.read()
    conn.close()
    if r.status != 200 or b'"system_printers":["Kitchen","Bar"]' not in body:
        raise SystemExit("unexpected reply %d %r" % (r.status, body[:200]))

def proc_status(key):
    with open("/proc/%d/status" % proc.pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return line.split(":", 1)[1].strip()
    return "?"

while True:
    try:
        status()
        break
    except (ConnectionError, OSError):
        if time.perf_counter() - start > 20:
            proc.kill()
            raise SystemExit("agent did not answer")
        time.sleep(0.005)
ready_ms = (time.perf_counter() - start) * 1000
time.sleep(0.5)
rss_start, threads_start = proc_status("VmRSS"), proc_status("Threads")

lat = []
for _ in range(requests):
    t = time.perf_counter()
    status()
    lat.append((time.perf_counter() - t) * 1000)
lat.sort()
rss_after, threads_after = proc_status("VmRSS"), proc_status("Threads")

# 200 silent and 200 trickling connections, reopened as the agent closes them.
def connect():
    s = socket.socket()
    s.connect(("127.0.0.1", port))
    s.setblocking(False)
    return s

head = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: "
slow = [[connect(), i >= 200, 0] for i in range(400)]
stop_slow = threading.Event()

def hold():
    while not stop_slow.is_set():
        for c in slow:
            try:
                if c[0].recv(1) == b"":
                    raise ConnectionError
            except BlockingIOError:
                pass
            except OSError:
                c[0].close()
                c[0], c[2] = connect(), 0
                continue
            if c[1]:
                byte = head[c[2]:c[2] + 1] or b"p"
                try:
                    c[0].send(byte)
                    c[2] += 1
                except OSError:
                    pass
        stop_slow.wait(0.05)

holder = threading.Thread(target=hold)
holder.start()
time.sleep(0.3)
slow_lat = []
for _ in range(200):
    t = time.perf_counter()
    status()
    slow_lat.append((time.perf_counter() - t) * 1000)
slow_lat.sort()
threads_slow = proc_status("Threads")
stop_slow.set()
holder.join()
for c in slow:
    c[0].close()
time.sleep(0.2)

t = time.perf_counter()
proc.send_signal(signal.SIGTERM)
code = proc.wait(timeout=10)
stop_ms = (time.perf_counter() - t) * 1000

print("agent:                  %s" % agent)
print("start to first status:  %.1f ms" % ready_ms)
print("/api/status x%d:      p50 %.2f ms  p99 %.2f ms  mean %.2f ms  max %.2f ms" % (
    requests, lat[len(lat) // 2], lat[int(len(lat) * 0.99) - 1], statistics.mean(lat), lat[-1]))
print("/api/status x200 with 200 silent + 200 trickling connections held: p50 %.2f ms  p99 %.2f ms  max %.2f ms (threads %s)" % (
    slow_lat[len(slow_lat) // 2], slow_lat[int(len(slow_lat) * 0.99) - 1], slow_lat[-1], threads_slow))
print("VmRSS after start:      %s (threads %s)" % (rss_start, threads_start))
print("VmRSS after %d reqs:  %s (threads %s)" % (requests, rss_after, threads_after))
print("SIGTERM to exit:        %.1f ms (status %d)" % (stop_ms, code))
subprocess.run(["rm", "-rf", home])
PY
