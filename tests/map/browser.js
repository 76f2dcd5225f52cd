// The live map in a real browser: flyhost with the plug-in, connected to the
// scripted line server; this test is a second client of that server (its
// lines are relayed to flyhost and flyhost's to it) and drives Debian's
// chromium through playwright-core.
//   node browser.js --flyhost F --plugin P --root R --lineserver L --server-ip IP
//                   --port N --pilots N [--fps MIN] [--screenshot PNG] [--soak SECONDS]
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
  for (const k of ['flyhost', 'plugin', 'root', 'lineserver', 'server-ip', 'port', 'pilots'])
    if (!o[k]) throw new Error(`--${k} is required`);
  o.pilots = Number(o.pilots);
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
    const m = /^#CVABC123:([^:]+):PIR$/.exec(line);
    if (m) this.send(`#CV${m[1]}:ABC123:PI:X:0:2:${TYPES[this.answered++ % TYPES.length]}`);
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

// The pilots on a grid around the own aircraft; the first has a hostile callsign.
function pilots(n) {
  const side = Math.ceil(Math.sqrt(n));
  const span = 1.2;  // degrees of latitude around the own aircraft, twice that of longitude
  const list = [];
  for (let i = 0; i < n; i++) {
    const row = Math.floor(i / side), column = i % side;
    list.push({
      callsign: i === 0 ? HOSTILE : 'P' + String(i).padStart(4, '0'),
      lat: OWN.lat - span / 2 + span * (row + 0.5) / side,
      lon: OWN.lon - span + 2 * span * (column + 0.5) / side,
      // In a busy sky everyone flies; else one glider, heading east.
      alt: 3000 + 100 * (i % 50),
      knots: n > 100 ? (i === 7 ? 0 : 250) : (i === GLIDER ? 600 : 0),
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

async function run(o, flyhost, network, keepBrowser) {
  const port = Number(o.port);
  const started = Date.now();
  for (const line of [
    `setting Corvalink MapPort ${port}`,
    'menu Plugins CorvaLink',
    'pick cvAC list B738', 'click cvAC slBn',
    'select cvMN mp__ mp00',
    `fly lat ${OWN.lat} lon ${OWN.lon} alt 3500 hdg 90 spd 0`,
    'choose cvMN cnmn conn', `select cvCN ipMN "${o['server-ip']}"`, 'type cvCN csgn ABC123',
    'click cvCN okBn',
  ]) flyhost.send(line);
  await flyhost.sees('Connected to');
  flyhost.send('map');
  await flyhost.sees('map: http');
  const url = /map: (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)/.exec(flyhost.out)[1];
  const token = url.split('/')[3];

  // Everyone else on the network.
  await until('the line server', () => network.connect().then(() => true), 10000);
  network.send('%EDDF_TWR:19900:4:30:3:50.05:8.52:0', '%EDDS_CTR:32400:6:300:5:48.69:9.22:0',
               '%EDDF_APP:20000:5:80:4:50.30:8.80:0', `%${HOSTILE}:29900:4:20:3:49.30:8.90:0`);
  const traffic = pilots(o.pilots);
  for (let i = 0; i < traffic.length; i += 500)
    network.send(...traffic.slice(i, i + 500).map((p) => report(p.callsign, p.lat, p.lon, p.alt, p.knots, p.heading)));

  const pw = playwright();
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await pw.chromium.launch({ executablePath: findChromium(), args });
  keepBrowser(browser);
  const page = await browser.newPage({ viewport: { width: 1400, height: 860 } });
  const dialogs = [], errors = [];
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);

  // Every pilot drawn, with its callsign; at most 300 all labelled.
  const drawnPilots = () => page.evaluate(() =>
    window.corvaMap.drawn().filter((a) => a.kind === 'pilot'));
  if (o.pilots > 300) {
    // The page centres on the own aircraft once it knows it; then the whole
    // busy sky into the view.
    await until('the page to know the own aircraft', () =>
      page.evaluate(() => Boolean(window.corvaMap.snapshot() && window.corvaMap.snapshot().own)));
    await page.evaluate(() => window.corvaMap.map.setZoom(8, { animate: false }));
  }
  const drawn = await until(`${o.pilots} traffic symbols`, async () => {
    const d = await drawnPilots();
    return { ok: d.length === o.pilots, count: d.length, d };
  }, o.pilots > 300 ? 90000 : 20000);
  const names = new Set(drawn.d.map((a) => a.callsign));
  for (const p of traffic) assert.ok(names.has(p.callsign), `${p.callsign} is drawn`);
  if (o.pilots <= 300) assert.ok(drawn.d.every((a) => a.labelled), 'every symbol has its label');
  else {
    const labelled = drawn.d.filter((a) => a.labelled).length;
    assert.ok(labelled >= 10 && labelled < o.pilots / 20, `labels where there is room: ${labelled}`);
  }
  console.log(`${o.pilots} pilots drawn ${((Date.now() - started) / 1000).toFixed(1)} s after the start`);

  // Between reports a symbol moves on by its speed along its heading.
  if (o.pilots <= 300) {
    const glider = traffic[GLIDER].callsign;
    const at = async () => (await drawnPilots()).find((a) => a.callsign === glider);
    const first = await at();
    await new Promise((r) => setTimeout(r, 3000));
    const later = await at();
    // 600 kt for 3 s: half a mile east, some 4.7 pixels at this zoom.
    assert.ok(later.x - first.x > 3 && later.x - first.x < 7 && Math.abs(later.y - first.y) < 1,
              `${glider} glides east: ${JSON.stringify([first, later])}`);
  }

  // A new report moves its symbol there.
  const mover = traffic[7];
  const before = drawn.d.find((a) => a.callsign === mover.callsign);
  const to = { lat: mover.lat + 0.08, lon: mover.lon - 0.12 };
  network.send(report(mover.callsign, to.lat, to.lon, mover.alt, 0, 200));
  await until(`${mover.callsign} to move`, async () => {
    const now = (await drawnPilots()).find((a) => a.callsign === mover.callsign);
    const want = await page.evaluate(([lat, lon]) => {
      const p = window.corvaMap.map.latLngToContainerPoint([lat, lon]);
      return { x: p.x, y: p.y };
    }, [to.lat, to.lon]);
    const moved = Math.hypot(now.x - before.x, now.y - before.y);
    const off = Math.hypot(now.x - want.x, now.y - want.y);
    return { ok: moved > 10 && off < 3, moved, off };
  });

  // The controllers by distance from the own aircraft; UNICOM has no place.
  const order = ['EDDF_TWR', 'EDDF_APP', HOSTILE, 'EDDS_CTR', 'UNICOM_CTR'];
  await until('the controllers by distance', async () => {
    const rows = await page.$$eval('#controllers tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
    return { ok: JSON.stringify(rows) === JSON.stringify(order), rows };
  });

  // Received messages, a hostile one among them, show as text.
  network.send('#TMEDDF_TWR:ABC123:hello from the tower', `#TM${HOSTILE}:ABC123:${HOSTILE}`);
  await until('the messages in the pane', async () => {
    const text = await page.textContent('#messages');
    return { ok: text.includes('hello from the tower') && text.includes(`] ${HOSTILE}`), text: text.slice(-300) };
  });
  assert.equal(await page.locator('#messages img, #controllers img, .leaflet-tooltip img').count(), 0,
               'no markup from the network');
  assert.ok(await page.locator('.atc-label', { hasText: HOSTILE }).count() === 1, 'its label is text');

  // A typed message goes out as a radio message on the tuned frequency.
  await page.fill('#line', 'hello ground');
  await page.press('#line', 'Enter');
  await network.received('the typed "#TM"', (l) => /^#TMABC123:@\d+:hello ground$/.test(l));
  // The page clears it when the plug-in's answer comes back, which may be after the server has the line.
  await until('the line is cleared once sent', async () => {
    const value = await page.inputValue('#line');
    return { ok: value === '', text: value };
  });

  // A dot command from the page: the METAR asked for comes back onto the page.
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

  // A click on a controller tunes it and asks for its ATIS.
  await page.click('#controllers tbody tr[data-callsign="EDDF_APP"]');
  await network.received('the ATIS request', (l) => l === '$CQABC123:EDDF_APP:ATIS');
  await until('COM 1 on the controller', async () => {
    const own = await page.textContent('#own');
    return { ok: own.includes('COM1 120.000'), own };
  });

  // The flight plan window's plan goes out again.
  await page.click('#fileplan');
  await network.received('the flight plan', (l) => l.startsWith('$FPABC123:SERVER:'));

  // Strangers: no token, or the token with another Host (DNS rebinding).
  assert.equal(await request(port, '/'), 403);
  assert.equal(await request(port, '/index.html'), 403);
  assert.equal(await request(port, `/${token}/state`, { Host: `rebound.example:${port}` }), 403);
  assert.equal(await request(port, `/${token}/state`), 200);

  if (o.fps) {
    const fps = await page.evaluate(() => new Promise((resolve) => {
      let frames = 0;
      const start = performance.now();
      const step = () => {
        frames++;
        if (performance.now() - start < 5000) requestAnimationFrame(step);
        else resolve(frames * 1000 / (performance.now() - start));
      };
      requestAnimationFrame(step);
    }));
    const drawMs = await page.evaluate(() => window.corvaMap.drawMilliseconds());
    console.log(`frames per second with ${o.pilots} pilots: ${fps.toFixed(1)} ` +
                `(drawing the aircraft takes ${drawMs.toFixed(1)} ms a frame)`);
    assert.ok(fps >= Number(o.fps), `${fps.toFixed(1)} frames per second, at least ${o.fps} wanted`);
  }

  if (o.screenshot) {
    await page.evaluate(() => window.corvaMap.map.setView([50.03, 8.57], 9));
    await new Promise((r) => setTimeout(r, 700));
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

  assert.deepEqual(dialogs, [], 'no script of the network ran');
  assert.deepEqual(errors, [], 'the page ran without errors');
}

main();
