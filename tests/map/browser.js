// The live map in a real browser: flyhost with the plug-in, connected to the
// scripted line server; this test is a second client of that server (its
// lines are relayed to flyhost and flyhost's to it) and drives Debian's
// chromium through playwright-core.
//   node browser.js --flyhost F --plugin P --root R --lineserver L --server-ip IP
//                   --port N --pilots N --airports-tool MAP_AIRPORTS [--fps MIN]
//                   [--controllers N] [--screenshot PNG] [--soak SECONDS] [--clean]
//                   [--slowdown N]
// --pilots up to 100 run the page's functions; more measure the frame rate
// (--fps) and a click; --controllers adds that many controllers, changing
// every 2 s; --clean is the README's picture: airline callsigns, no hostile
// strings, the default port (--port is then only the port it expects);
// --slowdown is how many times slower the plug-in runs (a sanitizer build):
// the waits for it to take in what was sent grow by as much.
// Environment: CORVA_WEB_MODULES (the node_modules of scripts/setup), CHROMIUM
// (else chromium on PATH).
'use strict';

const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const HOSTILE = '<img src=x onerror=alert(1)>';
const OWN = { lat: 50.03, lon: 8.57 };

function options() {
  const o = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const k of ['flyhost', 'plugin', 'root', 'lineserver', 'server-ip', 'port', 'pilots',
                   'airports-tool'])
    if (!o[k]) throw new Error(`--${k} is required`);
  o.pilots = Number(o.pilots);
  o.controllers = Number(o.controllers || 0);
  o.clean = o.clean === 'yes';
  o.slowdown = Number(o.slowdown || 1);
  return o;
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error('no chromium on PATH (scripts/setup installs it) and CHROMIUM is not set');
}

function playwright() {
  const modules = process.env.CORVA_WEB_MODULES;
  const where = modules ? path.join(modules, 'playwright-core') : 'playwright-core';
  try {
    return require(where);
  } catch (e) {
    throw new Error(`playwright-core not found at ${where} (run scripts/setup): ${e.message}`);
  }
}

// Resolves when check() holds; rejects with what it last saw after ms.
async function until(what, check, ms = 20000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last === true || (last && last.ok)) return last;
    } catch (e) {
      last = e.message;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last: ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// ------------------------------------------------------------ processes
class Flyhost {
  constructor(o, work) {
    this.out = '';
    this.child = spawn(o.flyhost, ['--plugin', o.plugin, '--root', path.join(work, 'root'),
      '--settings', path.join(work, 'flyhost.ini'), '--ip', '127.1.200.' + (o.pilots % 200 + 1)],
    { cwd: work, env: { ...process.env, XDG_CONFIG_HOME: path.join(work, 'config') },
      stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stdout.on('data', (d) => { this.out += d; });
    this.child.stderr.on('data', (d) => { this.out += d; });
  }
  send(line) { this.child.stdin.write(line + '\n'); }
  async sees(text, ms) { return until(`flyhost to print ${text}`, () => this.out.includes(text), ms); }
  stop() {
    if (this.child.exitCode !== null) return Promise.resolve();
    return new Promise((resolve) => {
      this.child.on('exit', resolve);
      this.send('quit');
      this.child.stdin.end();
    });
  }
}

// The test's own connection to the line server: what it sends reaches
// flyhost, what flyhost sends reaches it.
class Network {
  constructor(ip) {
    this.lines = [];
    this.answered = 0;
    this.buffer = '';
    this.ip = ip;
  }
  connect() {
    return new Promise((resolve, reject) => {
      this.socket = net.connect(6809, this.ip, resolve);
      this.socket.on('error', reject);
      this.socket.on('data', (d) => {
        this.buffer += d.toString('latin1');
        let at;
        while ((at = this.buffer.indexOf('\n')) >= 0) {
          const line = this.buffer.slice(0, at).replace(/\r$/, '');
          this.buffer = this.buffer.slice(at + 1);
          this.lines.push(line);
          this.onLine(line);
        }
      });
    });
  }
  onLine(line) {
    // Answers each type request as the pilot's own client would.
    const m = /^#CV([^:]+):([^:]+):PIR$/.exec(line);
    if (m) this.send(`#CV${m[2]}:${m[1]}:PI:X:0:2:${TYPES[this.answered++ % TYPES.length]}`);
  }
  send(...lines) { this.socket.write(lines.map((l) => l + '\r\n').join('')); }
  async received(what, test, ms) {
    return until(what, () => this.lines.some(test), ms);
  }
  close() { if (this.socket) this.socket.destroy(); }
}
const TYPES = ['B738', 'A320', 'C172', 'B744'];
const GLIDER = 3;

// An "@" report: heading in the packed pitch/bank/heading word.
function report(callsign, lat, lon, alt, knots, heading) {
  const packed = (Math.round(heading * 1024 / 360) % 1024) << 2;
  return `@N:${callsign}:1200:1:${lat.toFixed(5)}:${lon.toFixed(5)}:${alt}:${knots}:${packed}:0`;
}

// The pilots on a grid around the own aircraft; the first has a hostile
// callsign. Up to 100 are packed close around it (some 4 NM across), so that
// their labels must make room for each other.
const AIRLINES = ['DLH', 'BAW', 'AFR', 'KLM', 'SWR', 'AUA', 'EWG', 'RYR', 'EZY', 'SAS'];
function pilots(n, clean) {
  const side = Math.ceil(Math.sqrt(n));
  // degrees of latitude around the own aircraft, twice that of longitude
  const span = clean ? 1.0 : n <= 100 ? 0.07 : 1.2;
  const list = [];
  for (let i = 0; i < n; i++) {
    const row = Math.floor(i / side), column = i % side;
    const name = clean ? AIRLINES[i % AIRLINES.length] + String(100 + (i * 373) % 900)
                       : 'P' + String(i).padStart(4, '0');
    list.push({
      callsign: i === 0 && !clean ? HOSTILE : name,
      lat: OWN.lat - span / 2 + span * (row + 0.5 + (clean ? (i * 7919) % 97 / 97 - 0.5 : 0)) / side,
      lon: OWN.lon - span + 2 * span * (column + 0.5 + (clean ? (i * 104729) % 89 / 89 - 0.5 : 0)) / side,
      // In a busy sky everyone flies; else one glider, heading east.
      alt: 3000 + 100 * (i % 50),
      knots: n > 100 || clean ? (i === 7 ? 0 : 250) : (i === GLIDER ? 600 : 0),
      heading: i === GLIDER ? 90 : (i * 37) % 360,
    });
  }
  return list;
}

function request(port, pathName, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: pathName, headers }, (res) => {
      res.resume();
      resolve(res.statusCode);
    }).on('error', reject);
  });
}

// A long run for the memory of the page and of flyhost: every second a new
// report of a tenth of the pilots, every five seconds a message; both
// memories are printed every 30 s.
async function soak(seconds, page, flyhost, network, traffic) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${flyhost.child.pid}/status`, 'utf8'))[1]);
  const sample = async (t) => {
    await cdp.send('HeapProfiler.collectGarbage').catch(() => {});
    const { metrics } = await cdp.send('Performance.getMetrics');
    const heap = metrics.find((m) => m.name === 'JSHeapUsedSize').value;
    const nodes = metrics.find((m) => m.name === 'Nodes').value;
    console.log(`soak ${t} s: page heap ${(heap / 1048576).toFixed(1)} MB, ${nodes} DOM nodes; ` +
                `flyhost RSS ${(rss() / 1024).toFixed(1)} MB`);
  };
  const start = Date.now();
  let second = 0;
  await sample(0);
  while (Date.now() - start < seconds * 1000) {
    await new Promise((r) => setTimeout(r, 1000));
    second++;
    const batch = traffic.filter((_, i) => i % 10 === second % 10);
    network.send(...batch.map((p) => report(p.callsign, p.lat + 0.001 * (second % 7), p.lon, p.alt, p.knots, p.heading)));
    if (second % 5 === 0) network.send(`#TMEDDF_TWR:ABC123:soak message ${second}`);
    if (second % 30 === 0) await sample(second);
  }
}

// ------------------------------------------------------------ the test
async function main() {
  const o = options();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'corvalink-map-'));
  execFileSync('cp', ['-R', o.root, path.join(work, 'root')]);
  // The test's server is its own, in the pilot's servers file.
  fs.mkdirSync(path.join(work, 'config', 'corvalink'), { recursive: true });
  fs.writeFileSync(path.join(work, 'config', 'corvalink', 'servers'), o['server-ip'] + '\n');
  // The page's airports from the test's own, whatever the setup fetched.
  execFileSync(o['airports-tool'], [path.join(__dirname, 'airports.json'),
                                    path.join(work, 'root', 'map', 'airports.json')]);
  const server = spawn(o.lineserver, ['--ip', o['server-ip'], '--relay'], { stdio: 'ignore' });
  const flyhost = new Flyhost(o, work);
  const network = new Network(o['server-ip']);
  let browser;
  const cleanup = async () => {
    if (browser) await browser.close().catch(() => {});
    network.close();
    await flyhost.stop();
    server.kill();
    fs.rmSync(work, { recursive: true, force: true });
  };
  try {
    await run(o, flyhost, network, (b) => { browser = b; });
  } catch (e) {
    console.error(e.stack || e);
    console.error('---- flyhost said:\n' + flyhost.out.split('\n').slice(-40).join('\n'));
    await cleanup();
    process.exit(1);
  }
  await cleanup();
  console.log('ok');
}

// ------------------------------------------------------------ page checks
// A change of the map's view is evaluated in braces: Leaflet's calls return
// the map, which evaluate would copy back whole (8 s with 10000 pilots).
// Until the page has drawn n more frames (what was changed before is drawn).
async function framesDrawn(page, n) {
  const from = await page.evaluate(() => window.corvaMap.frames());
  await page.waitForFunction(([f, k]) => window.corvaMap.frames() >= f + k, [from, n]);
}

// The labels of the last frame, and any two of them that overlap.
async function overlappingLabels(page) {
  const labels = await page.evaluate(() => window.corvaMap.labels());
  for (let i = 0; i < labels.length; i++) {
    for (let j = i + 1; j < labels.length; j++) {
      const a = labels[i], b = labels[j];
      if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
        return { labels, pair: [a, b] };
    }
  }
  return { labels, pair: null };
}

// The detail list of the selected aircraft, as term: text.
async function selectedDetails(page) {
  return page.$$eval('#selected dt', (dts) =>
    Object.fromEntries(dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
}

function distanceNm(a, b) {
  const r = Math.PI / 180;
  const h = Math.sin((b.lat - a.lat) * r / 2) ** 2 +
            Math.cos(a.lat * r) * Math.cos(b.lat * r) * Math.sin((b.lon - a.lon) * r / 2) ** 2;
  return 2 * 3440.065 * Math.asin(Math.sqrt(h));
}
function bearingDegrees(a, b) {
  const r = Math.PI / 180;
  const y = Math.sin((b.lon - a.lon) * r) * Math.cos(b.lat * r);
  const x = Math.cos(a.lat * r) * Math.sin(b.lat * r) -
            Math.sin(a.lat * r) * Math.cos(b.lat * r) * Math.cos((b.lon - a.lon) * r);
  return (Math.atan2(y, x) / r + 360) % 360;
}
// The great circle from a to b, as points (spherical interpolation).
function greatCircle(a, b, n) {
  const r = Math.PI / 180;
  const v = (p) => [Math.cos(p.lat * r) * Math.cos(p.lon * r), Math.cos(p.lat * r) * Math.sin(p.lon * r),
                    Math.sin(p.lat * r)];
  const u = v(a), w = v(b);
  const angle = Math.acos(u[0] * w[0] + u[1] * w[1] + u[2] * w[2]);
  const out = [];
  for (let i = 1; i < n; i++) {
    const f = i / n;
    const k1 = Math.sin((1 - f) * angle) / Math.sin(angle), k2 = Math.sin(f * angle) / Math.sin(angle);
    const p = [0, 1, 2].map((k) => k1 * u[k] + k2 * w[k]);
    out.push({ lat: Math.atan2(p[2], Math.hypot(p[0], p[1])) / r, lon: Math.atan2(p[1], p[0]) / r });
  }
  return out;
}

// Click on an aircraft's symbol where no label lies over it; what the page
// selected and how soon it drew it.
async function clickAircraft(page, callsignWanted) {
  const target = await page.evaluate((wanted) => {
    const labels = window.corvaMap.labels();
    const covered = (a) => labels.some((l) => a.x >= l.x - 2 && a.x <= l.x + l.w + 2 &&
                                              a.y >= l.y - 2 && a.y <= l.y + l.h + 2);
    const drawn = window.corvaMap.drawn().filter((a) => a.kind === 'pilot' && a.x > 20 && a.y > 20);
    // At the whole pixel the click lands on, clearly the nearest symbol
    // (moving aircraft may cross each other).
    const nearestThere = (a) => {
      const x = Math.round(a.x), y = Math.round(a.y), mine = Math.hypot(a.x - x, a.y - y);
      return drawn.every((b) => b === a || Math.hypot(b.x - x, b.y - y) > mine + 1.5);
    };
    const found = drawn.find((a) => (!wanted || a.callsign === wanted) && !covered(a) && nearestThere(a));
    return found ? { ...found, x: Math.round(found.x), y: Math.round(found.y) } : null;
  }, callsignWanted || null);
  if (!target && process.env.CORVA_MAP_SHOT) await page.screenshot({ path: process.env.CORVA_MAP_SHOT });
  assert.ok(target, `an aircraft to click (${callsignWanted || 'any'}) without a label over it`);
  await page.mouse.click(target.x, target.y);
  const click = await until('the click to be drawn', async () => {
    const c = await page.evaluate(() => ({ selected: window.corvaMap.selected(), click: window.corvaMap.lastClick() }));
    return { ok: Boolean(c.click && c.selected), ...c };
  }, 5000);
  return { target, ...click };
}

// The colour of the plan's line on the map canvas, at each point given
// (screen pixels), as the share of points whose 3x3 neighbourhood has it.
async function planLineShare(page, points) {
  return page.evaluate((pts) => {
    const canvas = document.getElementById('drawing');
    const g = canvas.getContext('2d');
    const ratio = canvas.width / canvas.getBoundingClientRect().width;
    const want = getComputedStyle(document.documentElement).getPropertyValue('--plan').trim();
    const c = parseInt(want.slice(1), 16);
    const [wr, wg, wb] = [c >> 16, (c >> 8) & 255, c & 255];
    const labels = window.corvaMap.labels();
    let seen = 0, checked = 0;
    for (const p of pts) {
      if (labels.some((l) => p.x >= l.x - 3 && p.x <= l.x + l.w + 3 && p.y >= l.y - 3 && p.y <= l.y + l.h + 3)) continue;
      checked++;
      const d = g.getImageData(Math.round(p.x * ratio) - 1, Math.round(p.y * ratio) - 1, 3, 3).data;
      for (let k = 0; k < d.length; k += 4) {
        if (Math.abs(d[k] - wr) + Math.abs(d[k + 1] - wg) + Math.abs(d[k + 2] - wb) < 60 && d[k + 3] > 200) {
          seen++;
          break;
        }
      }
    }
    return { share: checked ? seen / checked : 0, checked };
  }, points);
}

function luminance(rgb) {
  const [r, g, b] = /(\d+), (\d+), (\d+)/.exec(rgb).slice(1).map(Number);
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

// Holds event streams of the map as a page would, until released.
function holdStream(port, token) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port, path: `/${token}/events`,
                           headers: { Accept: 'text/event-stream' } }, (res) => {
      resolve({ status: res.statusCode, release: () => req.destroy() });
      res.resume();
    });
    req.on('error', reject);
  });
}

// ------------------------------------------------------------ the test
async function run(o, flyhost, network, keepBrowser) {
  const port = Number(o.port);
  const started = Date.now();
  const small = o.pilots <= 100 && !o.clean && !o.controllers;
  for (const line of [
    ...(o.clean ? [] : [`setting Corvalink MapPort ${port}`]),
    'menu Plugins CorvaLink',
    'pick cvAC list B738', 'click cvAC slBn',
    'select cvMN mp__ mp00',
    `fly lat ${OWN.lat} lon ${OWN.lon} alt 3500 hdg 90 spd ${o.clean ? 140 : 0}`,
    'choose cvMN cnmn conn', `select cvCN ipMN "${o['server-ip']}"`,
    `type cvCN csgn ${o.clean ? 'DLH4TK' : 'ABC123'}`,
    'click cvCN okBn',
  ]) flyhost.send(line);
  await flyhost.sees('Connected to');
  flyhost.send('map');
  await flyhost.sees('map: http');
  const url = /map: (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)/.exec(flyhost.out)[1];
  const token = url.split('/')[3];
  assert.ok(url.includes(`:${port}/`), `the map at port ${port}: ${url}`);

  // Everyone else on the network.
  await until('the line server', () => network.connect().then(() => true), 10000);
  network.send('%EDDF_TWR:19900:4:30:3:50.05:8.52:0', '%EDDS_CTR:32400:6:300:5:48.69:9.22:0',
               '%EDDF_APP:20000:5:80:4:50.30:8.80:0',
               o.clean ? '%EDDF_GND:21700:3:10:3:50.04:8.58:0' : `%${HOSTILE}:29900:4:20:3:49.30:8.90:0`);
  const traffic = pilots(o.pilots, o.clean);
  for (let i = 0; i < traffic.length; i += 500)
    network.send(...traffic.slice(i, i + 500).map((p) => report(p.callsign, p.lat, p.lon, p.alt, p.knots, p.heading)));
  traffic.sentAt = Date.now();
  // Many controllers on a grid around the own aircraft; a batch of them is
  // replaced every 2 s (logged off, others logged on).
  let generation = 0;
  const controllerLines = (g) => {
    const lines = [];
    const side = Math.ceil(Math.sqrt(o.controllers));
    for (let i = 0; i < o.controllers; i++) {
      const name = `C${g}_${i}`;
      const lat = OWN.lat - 3 + 6 * Math.floor(i / side) / side, lon = OWN.lon - 6 + 12 * (i % side) / side;
      lines.push(`%${name}:${20000 + i % 8000}:4:40:3:${lat.toFixed(4)}:${lon.toFixed(4)}:0`);
    }
    return lines;
  };
  if (o.controllers) {
    const lines = controllerLines(0);
    for (let i = 0; i < lines.length; i += 500) network.send(...lines.slice(i, i + 500));
  }

  const pw = playwright();
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await pw.chromium.launch({ executablePath: findChromium(), args });
  keepBrowser(browser);
  const context = await browser.newContext({ viewport: { width: 1400, height: 860 }, colorScheme: 'light' });
  const page = await context.newPage();
  const dialogs = [], errors = [];
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
  page.on('pageerror', (e) => errors.push(e.message));
  // Whatever the page does stays within its Content-Security-Policy.
  await context.addInitScript(() => {
    window.cspViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.cspViolations.push(e.violatedDirective + ' ' + e.blockedURI));
  });
  await page.goto(url);

  const drawnPilots = () => page.evaluate(() =>
    window.corvaMap.drawn().filter((a) => a.kind === 'pilot'));
  await until('the page to know the own aircraft', () =>
    page.evaluate(() => Boolean(window.corvaMap.snapshot() && window.corvaMap.snapshot().own)));
  // A busy sky: the whole of it into the view.
  if (o.pilots > 100) await page.evaluate(() => { window.corvaMap.map.setZoom(8, { animate: false }); });
  const drawn = await until(`${o.pilots} traffic symbols`, async () => {
    const d = await drawnPilots();
    return { ok: d.length === o.pilots, count: d.length, d };
  }, o.pilots > 300 ? 90000 : 20000);
  const names = new Set(drawn.d.map((a) => a.callsign));
  for (const p of traffic) assert.ok(names.has(p.callsign), `${p.callsign} is drawn`);
  console.log(`${o.pilots} pilots drawn ${((Date.now() - started) / 1000).toFixed(1)} s after the start`);

  // No two labels overlap, however packed the sky; the own aircraft's comes first.
  const { labels, pair } = await overlappingLabels(page);
  assert.equal(pair, null, `two labels overlap: ${JSON.stringify(pair)}`);
  const ownCallsign = o.clean ? 'DLH4TK' : 'ABC123';
  assert.ok(labels.some((l) => l.text.startsWith(ownCallsign + ' / ')), `the own aircraft is labelled: ${JSON.stringify(labels.slice(0, 5))}`);
  const labelled = drawn.d.filter((a) => a.labelled).length;
  console.log(`${labels.length} labels at the default view, ${labelled} of ${o.pilots} pilots labelled`);
  if (small) assert.ok(labelled >= 5 && labelled < o.pilots, `labels where there is room: ${labelled}`);

  if (o.clean) return picture(o, page, network, flyhost);
  if (small) await functions(o, page, context, network, flyhost, traffic, drawn.d, port, token);
  else await busy(o, page, network, traffic, controllerLines, () => ++generation);

  // Strangers: no token, or the token with another Host (DNS rebinding).
  assert.equal(await request(port, '/'), 403);
  assert.equal(await request(port, '/index.html'), 403);
  assert.equal(await request(port, `/${token}/airports.json`, { Host: `rebound.example:${port}` }), 403);
  assert.equal(await request(port, `/${token}/state`, { Host: `rebound.example:${port}` }), 403);
  assert.equal(await request(port, `/${token}/state`), 200);

  if (o.screenshot) {
    await page.evaluate(() => { window.corvaMap.map.setView([50.03, 8.57], 9, { animate: false }); });
    await framesDrawn(page, 2);
    await page.screenshot({ path: o.screenshot });
    console.log(`screenshot: ${o.screenshot}`);
  }

  if (o.soak) await soak(Number(o.soak), page, flyhost, network, traffic);

  // A disconnect empties the sky; an exit stops the map and the page says so.
  flyhost.send('choose cvMN cnmn disc');
  await until('the page to show the disconnect', async () => {
    const state = await page.textContent('#connection');
    const shown = (await drawnPilots()).length;
    return { ok: state === 'offline' && shown === 0, state, shown };
  });
  flyhost.send('choose cvMN cnmn exit');
  await until('the page to see the map stop', async () => {
    const state = await page.textContent('#connection');
    return { ok: state === 'no contact with the plug-in', state };
  });
  assert.equal(await page.evaluate(() => document.body.classList.contains('stale')), true);

  assert.deepEqual(await page.evaluate(() => window.cspViolations), [], 'nothing the policy refuses');
  assert.deepEqual(dialogs, [], 'no script of the network ran');
  assert.deepEqual(errors, [], 'the page ran without errors');
}

// The README's picture: a plan filed, a controller selected, a message or two.
async function picture(o, page, network, flyhost) {
  for (const line of ['choose cvMN atc_ fpln', 'type cvFP depP EDDF', 'type cvFP dest EDDM',
                      'type cvFP altA EDDN', 'click cvFP okBn']) flyhost.send(line);
  await network.received('the flight plan', (l) => l.startsWith('$FPDLH4TK:SERVER:'));
  await page.click('#controllers tbody tr[data-callsign="EDDF_TWR"]');
  await network.received('the ATIS request', (l) => l === '$CQDLH4TK:EDDF_TWR:ATIS');
  network.send('#TMEDDF_TWR:@19900:DLH4TK, climb FL100, contact Langen Radar 120.000',
               '#TMDLH9AB:DLH4TK:Servus, see you in Munich?');
  await page.fill('#line', 'climb FL100, 120.000, DLH4TK');
  await page.press('#line', 'Enter');
  await page.evaluate(() => { window.corvaMap.map.setView([50.03, 8.57], 9, { animate: false }); });
  await new Promise((r) => setTimeout(r, 2000));
  await page.screenshot({ path: o.screenshot });
  console.log(`screenshot: ${o.screenshot}`);
}

// Every pilot reported where it is by now at 0 kt, and again every 5 s at the
// same place; the interval's handle.
function holdStill(network, traffic) {
  const second = (Date.now() - traffic.sentAt) / 1000;
  const still = traffic.map((p) => {
    const nm = p.knots * second / 3600, h = p.heading * Math.PI / 180;
    return report(p.callsign, p.lat + Math.cos(h) * nm / 60,
                  p.lon + Math.sin(h) * nm / 60 / Math.cos(p.lat * Math.PI / 180), p.alt, 0, p.heading);
  });
  const send = () => {
    for (let i = 0; i < still.length; i += 500) network.send(...still.slice(i, i + 500));
  };
  send();
  return setInterval(send, 5000);
}

// A busy sky (or many controllers): the frame rate while it moves, and a
// click answered within a frame.
async function busy(o, page, network, traffic, controllerLines, nextGeneration) {
  // Every pilot reports every 5 s, on along its way, as on a busy network
  // (and so that none is dropped as not responding).
  const reporting = setInterval(() => {
    // Where each is by now: the page has moved them on since their first report.
    const second = (Date.now() - traffic.sentAt) / 1000;
    for (let i = 0; i < traffic.length; i += 500) {
      network.send(...traffic.slice(i, i + 500).map((p) => {
        const nm = p.knots * second / 3600, h = p.heading * Math.PI / 180;
        return report(p.callsign, p.lat + Math.cos(h) * nm / 60,
                      p.lon + Math.sin(h) * nm / 60 / Math.cos(p.lat * Math.PI / 180), p.alt, p.knots, p.heading);
      }));
    }
  }, 5000);
  let changing = null;
  if (o.controllers) {
    // Every 2 s a tenth of the controllers log off and as many others log on.
    changing = setInterval(() => {
      const g = nextGeneration();
      const old = controllerLines(g - 1).slice(0, o.controllers / 10);
      const fresh = controllerLines(g).slice(0, o.controllers / 10);
      network.send(...old.map((l) => '#DA' + l.slice(1).split(':')[0]), ...fresh);
    }, 2000);
  }
  let lostContact = false, held = null;
  const watch = setInterval(() => {
    page.textContent('#connection').then((t) => { if (t === 'no contact with the plug-in') lostContact = true; })
      .catch(() => {});
  }, 200);
  try {
    if (o.fps) {
      const fps = await page.evaluate(() => new Promise((resolve) => {
        let frames = 0;
        const start = performance.now();
        const step = () => {
          frames++;
          if (performance.now() - start < 6000) requestAnimationFrame(step);
          else resolve(frames * 1000 / (performance.now() - start));
        };
        requestAnimationFrame(step);
      }));
      const drawMs = await page.evaluate(() => window.corvaMap.drawMilliseconds());
      const { labels, pair } = await overlappingLabels(page);
      console.log(`frames per second with ${o.pilots} pilots and ${o.controllers + 5} controllers: ` +
                  `${fps.toFixed(1)} (drawing takes ${drawMs.toFixed(1)} ms a frame, ${labels.length} labels)`);
      assert.equal(pair, null, `two labels overlap: ${JSON.stringify(pair)}`);
      assert.ok(fps >= Number(o.fps), `${fps.toFixed(1)} frames per second, at least ${o.fps} wanted`);
    }
    if (o.pilots > 100) {
      // The pilots stop where they are and go on reporting there: a report's jump between
      // reading a place and clicking it would miss, and pilots who stop reporting are
      // dropped as not responding once the clicks take 40 s on a loaded machine.
      clearInterval(reporting);
      held = holdStill(network, traffic);
      // Every pilot shown, and at 0 kt. The held reports come after the types
      // answered for every pilot, which the plug-in takes in a few a frame:
      // some 50 s under TSan, while pilots whose reports wait behind them are
      // dropped as not responding and come again.
      const still = (n) => {
        const pilots = window.corvaMap.snapshot().pilots;
        return pilots.length === n && pilots.every((p) => p[7] === 0);
      };
      await page.waitForFunction(still, traffic.length, { timeout: 30000 * o.slowdown, polling: 100 })
        .catch(async (e) => {
          const seen = await page.evaluate(() => {
            const pilots = window.corvaMap.snapshot().pilots, moving = pilots.filter((p) => p[7] !== 0);
            return { shown: pilots.length, moving: moving.length,
                     some: moving.slice(0, 3).map((p) => `${p[0]} ${p[7]} kt`) };
          });
          throw new Error(`${e.message}: ${seen.shown} of ${traffic.length} pilots shown, ` +
                          `${seen.moving} still with a speed (${seen.some.join(', ')})`);
        });
      await framesDrawn(page, 2);
      const clicks = [];
      for (let i = 0; i < 5; i++) {
        await page.evaluate(() => { window.corvaMap.map.fire('click', { containerPoint: { x: -100, y: -100 } }); });
        assert.equal(await page.evaluate(() => window.corvaMap.selected()), null, 'a click on nothing selects nothing');
        const c = await clickAircraft(page);
        assert.equal(c.selected.callsign, c.target.callsign, `the aircraft clicked is selected: ${JSON.stringify(c)}`);
        assert.ok(c.click.frames <= 1 && c.click.handlerMs < 16,
                  `the selection drawn in the next frame: ${JSON.stringify(c.click)}`);
        clicks.push(c.click);
      }
      const worst = (k) => Math.max(...clicks.map((c) => c[k])).toFixed(2);
      console.log(`a click among ${o.pilots} pilots: hit test at most ${worst('handlerMs')} ms, ` +
                  `drawn at most ${worst('toDrawnMs')} ms later, in the next frame (${clicks.length} clicks)`);
    }
  } finally {
    clearInterval(watch);
    clearInterval(reporting);
    if (held) clearInterval(held);
    if (changing) clearInterval(changing);
  }
  assert.equal(lostContact, false, 'the page kept its contact with the plug-in');
}

// The page's functions, with 50 pilots packed around the own aircraft.
async function functions(o, page, context, network, flyhost, traffic, drawn, port, token) {
  // Between reports a symbol moves on by its speed along its heading: 600 kt
  // east, some 1.6 pixels a second at this zoom (1 to 2.3 allowed).
  const glider = traffic[GLIDER].callsign;
  const at = () => page.evaluate((c) => ({
    t: performance.now(), ...window.corvaMap.drawn().find((a) => a.callsign === c),
  }), glider);
  const first = await at();
  await page.waitForFunction(([c, x]) => window.corvaMap.drawn().find((a) => a.callsign === c).x - x >= 2,
                             [glider, first.x], { timeout: 10000 });
  const later = await at();
  const perSecond = (later.x - first.x) * 1000 / (later.t - first.t);
  assert.ok(perSecond > 1 && perSecond < 2.34 && Math.abs(later.y - first.y) < 1,
            `${glider} glides east: ${perSecond.toFixed(2)} pixels a second, ${JSON.stringify([first, later])}`);

  // A new report moves its symbol there.
  const mover = traffic[7];
  const before = drawn.find((a) => a.callsign === mover.callsign);
  // Out of the pack, where no other label lies over it.
  const to = { lat: mover.lat + 0.12, lon: mover.lon - 0.3 };
  network.send(report(mover.callsign, to.lat, to.lon, mover.alt, 0, 200));
  mover.lat = to.lat; mover.lon = to.lon; mover.heading = 200;
  await until(`${mover.callsign} to move`, async () => {
    const now = (await page.evaluate(() => window.corvaMap.drawn())).find((a) => a.callsign === mover.callsign);
    const want = await page.evaluate(([lat, lon]) => {
      const p = window.corvaMap.map.latLngToContainerPoint([lat, lon]);
      return { x: p.x, y: p.y };
    }, [to.lat, to.lon]);
    const moved = Math.hypot(now.x - before.x, now.y - before.y);
    const off = Math.hypot(now.x - want.x, now.y - want.y);
    return { ok: moved > 10 && off < 3, moved, off };
  });

  // A click on an aircraft shows what it is and where from the own aircraft.
  const own = { lat: OWN.lat, lon: OWN.lon };
  const click = await clickAircraft(page, mover.callsign);
  assert.deepEqual(click.selected, { kind: 'aircraft', callsign: mover.callsign });
  const details = await until('the details of the aircraft clicked', async () => {
    const d = await selectedDetails(page);
    return { ok: d.Callsign === mover.callsign && d.Type !== 'unknown', d };
  });
  const d = details.d;
  assert.equal(d.Altitude, `${mover.alt} ft`);
  assert.equal(d['Ground speed'], '0 kt');
  assert.equal(d.Heading, '200°');
  const [nm, brg] = /^([\d.]+) NM, bearing (\d{3})°$/.exec(d['From own']).slice(1).map(Number);
  assert.ok(Math.abs(nm - distanceNm(own, mover)) <= 0.06, `distance ${nm} NM, ${distanceNm(own, mover)} wanted`);
  assert.ok(Math.abs(brg - bearingDegrees(own, mover)) <= 1, `bearing ${brg}, ${bearingDegrees(own, mover)} wanted`);
  assert.ok(TYPES.includes(d.Type), `a type the network gave: ${d.Type}`);

  // The traffic list: sorted by a column, filtered, and a row selects on the map.
  await page.click('#traffic th[data-key="altitude"]');
  await page.click('#traffic th[data-key="altitude"]');
  const firstAltitude = await page.$eval('#traffic tbody tr', (tr) => Number(tr.cells[3].textContent));
  assert.equal(firstAltitude, Math.max(...traffic.map((p) => p.alt)), 'highest first');
  await page.fill('#filter', 'p0012');
  await until('the list filtered', async () => {
    const rows = await page.$$eval('#traffic tbody tr', (trs) => trs.map((tr) => tr.dataset.callsign));
    return { ok: rows.length === 1 && rows[0] === 'P0012', rows };
  });
  await page.click('#traffic tbody tr[data-callsign="P0012"]');
  assert.deepEqual(await page.evaluate(() => window.corvaMap.selected()), { kind: 'aircraft', callsign: 'P0012' });
  await until('the list\'s choice drawn selected', async () => {
    const l = await page.evaluate(() => window.corvaMap.labels());
    return { ok: (await selectedDetails(page)).Callsign === 'P0012' && l.some((x) => x.text.startsWith('P0012 / ')) };
  });
  // The hostile callsign, chosen from the list, shows as text.
  await page.fill('#filter', '<img');
  await page.click('#traffic tbody tr');
  await until('the hostile pilot selected', async () => {
    const d = await selectedDetails(page);
    return { ok: d.Callsign === HOSTILE, d };
  });
  await page.fill('#filter', '');

  // The controllers by distance from the own aircraft; UNICOM has no place.
  const order = ['EDDF_TWR', 'EDDF_APP', HOSTILE, 'EDDS_CTR', 'UNICOM_CTR'];
  await until('the controllers by distance', async () => {
    const rows = await page.$$eval('#controllers tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
    return { ok: JSON.stringify(rows) === JSON.stringify(order), rows };
  });

  // Received messages, a hostile one among them, show as text, each with its kind and time.
  network.send('#TMEDDF_TWR:@22800:hello from the tower', `#TM${HOSTILE}:ABC123:${HOSTILE}`,
               '#TMSERVER:*:the server speaks');
  await until('the messages in the pane', async () => {
    const text = await page.textContent('#messages');
    return { ok: text.includes('hello from the tower') && text.includes(`] ${HOSTILE}`) &&
                 text.includes('the server speaks'), text: text.slice(-300) };
  });
  const kinds = await page.$$eval('#messages .line', (ls) => ls.map((l) => [l.dataset.kind, l.querySelector('time').textContent, l.textContent]));
  const kindOf = (part) => (kinds.find(([, , t]) => t.includes(part)) || [])[0];
  assert.equal(kindOf('hello from the tower'), 'radio');
  assert.equal(kindOf(`] ${HOSTILE}`), 'private');
  assert.equal(kindOf('the server speaks'), 'server');
  assert.ok(kinds.every(([, time]) => /^\d\d:\d\dZ$/.test(time)), `UTC times: ${JSON.stringify(kinds.slice(-3))}`);
  assert.equal(await page.locator('#messages img, #controllers img, #tabs img, #plan img, #selected img').count(), 0,
               'no markup from the network');
  assert.equal(await page.locator('#controllers td', { hasText: HOSTILE }).count(), 1, 'its row is text');
  // Lines wrap between words: no word that fits a line is split over two.
  network.send('#TMEDDF_TWR:@22800:ABC123 EDDF_TWR EDDF_TWR EDDF_TWR EDDF_TWR EDDF_TWR EDDF_TWR EDDF_TWR wraps');
  await until('the long line', async () => ({ ok: (await page.textContent('#messages')).includes('EDDF_TWR wraps') }));
  const split = await page.evaluate(() => {
    const out = [];
    for (const line of document.querySelectorAll('#messages .line')) {
      for (const node of line.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE) continue;
        const words = /\S+/g;
        let m;
        while ((m = words.exec(node.textContent))) {
          if (m[0].length > 20) continue;  // longer than a line: the browser may break it
          const range = document.createRange();
          range.setStart(node, m.index);
          range.setEnd(node, m.index + m[0].length);
          const rows = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          if (rows.size > 1) out.push(m[0]);
        }
      }
    }
    return out;
  });
  assert.deepEqual(split, [], 'no word split over two rows');

  // A typed message goes out as a radio message on the tuned frequency.
  await page.fill('#line', 'hello ground');
  await page.press('#line', 'Enter');
  await network.received('the typed "#TM"', (l) => /^#TMABC123:@\d+:hello ground$/.test(l));
  // The page clears it when the plug-in's answer comes back, which may be after the server has the line.
  await until('the line is cleared once sent', async () => {
    const value = await page.inputValue('#line');
    return { ok: value === '', text: value };
  });
  await until('the own line shown as own', async () => ({ ok: (await page.$$eval('#messages .line[data-kind="own"]', (ls) => ls.map((l) => l.textContent))).some((t) => t.endsWith('ABC123: hello ground')) }));

  // A private message opens its partner's tab, marked unread; an answer from it goes to that partner.
  network.send('#TMdef456:ABC123:are you on frequency?');
  const tab = page.locator('#tabs button[data-partner="DEF456"]');
  await until('the DEF456 tab, unread', async () => ({ ok: (await tab.count()) === 1 && (await tab.getAttribute('class') || '').includes('unread') }));
  await tab.click();
  assert.equal(await tab.getAttribute('aria-selected'), 'true');
  assert.ok(!((await tab.getAttribute('class')) || '').includes('unread'), 'read once opened');
  const privateLines = await page.$$eval('#messages .line', (ls) => ls.map((l) => l.textContent));
  assert.ok(privateLines.length === 1 && privateLines[0].endsWith('[PRIVATE <DEF456>] are you on frequency?'),
            `the tab shows that conversation only: ${JSON.stringify(privateLines)}`);
  await page.fill('#line', 'affirm, on 122.800');
  await page.press('#line', 'Enter');
  await network.received('the answer from the tab', (l) => l === '#TMABC123:DEF456:affirm, on 122.800');
  await until('the answer in the tab', async () => {
    const ls = await page.$$eval('#messages .line', (x) => x.map((l) => l.dataset.kind + ' ' + l.textContent));
    return { ok: ls.length === 2 && ls[1].startsWith('own ') && ls[1].endsWith('DEF456 <-- affirm, on 122.800'), ls };
  });
  // A message from another partner marks that tab, not this one.
  network.send('#TMEDDF_TWR:ABC123:contact tower 119.9');
  const other = page.locator('#tabs button[data-partner="EDDF_TWR"]');
  await until('the EDDF_TWR tab unread', async () => ({ ok: ((await other.getAttribute('class').catch(() => '')) || '').includes('unread') }));
  assert.ok(!((await tab.getAttribute('class')) || '').includes('unread'));
  await page.click('#tabs button[data-partner=""]');

  // A METAR asked for from the page comes back onto the page.
  await page.fill('#line', '.mt EDDF');
  await page.press('#line', 'Enter');
  await network.received('the METAR request', (l) => l === '$AXABC123:SERVER:METAR:EDDF');
  const day = String(new Date().getUTCDate()).padStart(2, '0');
  const metar = `EDDF ${day}1250Z 27010KT 9999 FEW020 13/08 Q1013 NOSIG`;
  network.send(`$ARSERVER:ABC123:METAR:${metar}`);
  await until('the METAR on the page', async () => {
    const shown = await page.textContent('#metar');
    return { ok: shown === metar, shown };
  });

  // A click on a controller tunes it, asks for its ATIS and marks it tuned.
  await page.click('#controllers tbody tr[data-callsign="EDDF_APP"]');
  await network.received('the ATIS request', (l) => l === '$CQABC123:EDDF_APP:ATIS');
  await until('COM 1 on the controller, marked tuned', async () => {
    const own = await page.textContent('#own');
    const tuned = await page.$$eval('#controllers tr.tuned', (trs) => trs.map((tr) => tr.dataset.callsign));
    return { ok: own.includes('COM1 120.000') && JSON.stringify(tuned) === '["EDDF_APP"]', own, tuned };
  });
  // Selected: its visual range as a ring around the own aircraft.
  await page.evaluate(([lat, lon]) => { window.corvaMap.map.setView([lat, lon], 7, { animate: false }); }, [OWN.lat, OWN.lon]);
  await until('the rings labelled', async () => {
    const l = await page.evaluate(() => window.corvaMap.labels().map((x) => x.text));
    return { ok: l.includes('EDDF_APP 80 NM') && l.some((t) => /^traffic \d+ NM$/.test(t)), l };
  });

  // Follow: on at the start, off when the map is dragged.
  assert.equal(await page.evaluate(() => window.corvaMap.following()), true);
  await page.mouse.move(500, 500);
  await page.mouse.down();
  await page.mouse.move(300, 400, { steps: 5 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => window.corvaMap.following()), false);

  // The flight plan as filed: its airports marked and the great circle drawn.
  for (const line of ['choose cvMN atc_ fpln', 'type cvFP depP EDDF', 'type cvFP dest EDDM',
                      'type cvFP altA EDXH', 'click cvFP okBn']) flyhost.send(line);
  await network.received('the flight plan', (l) => /^\$FPABC123:SERVER:I:[^:]*:\d*:EDDF:.*:EDDM:.*:EDXH:/.test(l));
  await until('the plan on the page', async () => {
    const text = await page.textContent('#plan');
    return { ok: text.includes('EDDF (Frankfurt am Main Airport) to EDDM (Munich Airport)') &&
                 text.includes(`alternate EDXH (${HOSTILE})`), text };
  });
  await page.evaluate(() => { window.corvaMap.map.fitBounds([[50.03, 8.57], [48.35, 11.79]], { animate: false, padding: [60, 60] }); });
  await framesDrawn(page, 2);
  const points = await page.evaluate((pts) => pts.map((p) => {
    const q = window.corvaMap.map.latLngToContainerPoint([p.lat, p.lon]);
    return { x: q.x, y: q.y };
  }), greatCircle({ lat: 50.0333, lon: 8.5706 }, { lat: 48.3538, lon: 11.7861 }, 40));
  const line = await planLineShare(page, points);
  assert.ok(line.checked >= 20 && line.share >= 0.9, `the great circle drawn: ${JSON.stringify(line)}`);
  const planLabels = await page.evaluate(() => window.corvaMap.labels().map((x) => x.text));
  for (const want of ['DEP EDDF', 'DEST EDDM']) assert.ok(planLabels.includes(want), `${want} in ${planLabels}`);
  await page.click('#fileplan');
  await network.received('the flight plan again', (l) => l.startsWith('$FPABC123:SERVER:') && l.includes(':EDDM:'));

  // Following again: back to the own aircraft.
  await page.click('#follow');
  await until('the map back on the own aircraft', async () => {
    const off = await page.evaluate(([lat, lon]) => {
      const m = window.corvaMap.map;
      const p = m.latLngToContainerPoint([lat, lon]), size = m.getSize();
      return Math.hypot(p.x - size.x / 2, p.y - size.y / 2);
    }, [OWN.lat, OWN.lon]);
    return { ok: off < 5, off };
  });

  // Airports by zoom, from the data file: names when near.
  await page.evaluate(() => { window.corvaMap.map.setZoom(10, { animate: false }); });
  await until('the airports near the own aircraft', async () => {
    const l = await page.evaluate(() => ({ n: window.corvaMap.airports(), labels: window.corvaMap.labels().map((x) => x.text) }));
    return { ok: l.n >= 3 && l.labels.includes('EDFZ Mainz-Finthen Airport'), l };
  });

  // Dark by the browser's preference.
  const colours = () => page.evaluate(() => ({
    side: getComputedStyle(document.getElementById('side')).backgroundColor,
    sea: getComputedStyle(document.getElementById('map')).backgroundColor,
  }));
  const light = await colours();
  await page.emulateMedia({ colorScheme: 'dark' });
  const dark = await until('the dark theme', async () => {
    const c = await colours();
    return { ok: luminance(c.side) < 0.15 && luminance(c.sea) < 0.15, ...c };
  });
  assert.ok(luminance(light.side) > 0.8, `light at first: ${JSON.stringify(light)} then ${JSON.stringify(dark)}`);
  await page.emulateMedia({ colorScheme: 'light' });

  // A narrow window: the side bar folds away and comes back on asking.
  await page.setViewportSize({ width: 600, height: 800 });
  await until('the side bar folded', async () => ({ ok: !(await page.isVisible('#side')) }));
  assert.ok(await page.evaluate(() => document.getElementById('map').getBoundingClientRect().width >= 590), 'the map takes the window');
  await page.click('#fold');
  assert.ok(await page.isVisible('#side'));
  await page.click('#fold');
  await page.setViewportSize({ width: 1400, height: 860 });
  await until('the side bar back', async () => ({ ok: await page.isVisible('#side') }));

  // All event streams taken: a new page waits and gets one once it is free.
  const held = [];
  for (let i = 0; i < 7; i++) held.push(await holdStream(port, token));
  assert.ok(held.every((h) => h.status === 200), `7 more streams: ${held.map((h) => h.status)}`);
  const second = await context.newPage();
  await second.goto(page.url());
  await until('the second page to wait for a stream', async () => {
    const state = await second.textContent('#connection');
    return { ok: state === 'waiting for a free event stream', state };
  });
  held.pop().release();
  await until('the second page to get its stream', async () => {
    const state = await second.textContent('#connection');
    return { ok: state === 'connected', state };
  }, 30000);
  for (const h of held) h.release();
  await second.close();
}

main();
