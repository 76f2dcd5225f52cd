// CorvaLink's live map: the plug-in's snapshots (server-sent events) drawn
// over Natural Earth's coastlines and borders. Aircraft are drawn on one
// canvas each animation frame, moved by their speed and heading between
// reports. Every text from the network goes into the page as text.
'use strict';

(function () {
  const token = location.pathname.split('/')[1] || '';
  const NM_PER_DEGREE = 60;
  const MAX_GLIDE_SECONDS = 30;  // no report for longer: the aircraft stays put
  const LABELS_ALWAYS = 300;     // more aircraft than this: labels only where there is room

  // ------------------------------------------------------------ the map
  const map = L.map('map', { preferCanvas: true, worldCopyJump: true, zoomSnap: 0.5 })
    .setView([50, 8.5], 6);
  map.attributionControl.setPrefix('');
  map.attributionControl.addAttribution('Natural Earth');

  fetch('countries-50m.json')
    .then((r) => r.json())
    .then((world) => {
      // Below the controllers' circles, which the map's own canvas draws.
      map.createPane('world').style.zIndex = 350;
      const renderer = L.canvas({ padding: 0.5, pane: 'world' });
      L.geoJSON(topojson.feature(world, world.objects.land), {
        renderer, interactive: false,
        style: { stroke: true, color: '#6f8fa6', weight: 1, fillColor: '#eef0e6', fillOpacity: 1 },
      }).addTo(map);
      L.geoJSON(topojson.mesh(world, world.objects.countries, (a, b) => a !== b), {
        renderer, interactive: false, style: { color: '#a3a08f', weight: 0.8, dashArray: '3 3' },
      }).addTo(map);
    })
    .catch(() => {});

  // ------------------------------------------------------------ aircraft
  // One record per callsign: the last report and when it came.
  const traffic = new Map();
  let own = null;
  let frameNumber = 0;

  function report(record, entry, kind, now) {
    const [callsign, type, model, lat, lon, heading, altitude, speed] = entry;
    if (!record) {
      record = { callsign, kind, lat, lon, heading, altitude, speed, t0: now, x: 0, y: 0,
                 drawn: -1, labelled: false };
    } else if (record.lat !== lat || record.lon !== lon || record.altitude !== altitude ||
               record.heading !== heading || record.speed !== speed) {
      // A new report: the symbol jumps to it and glides on from there.
      record.lat = lat; record.lon = lon; record.heading = heading;
      record.altitude = altitude; record.speed = speed; record.t0 = now;
    }
    record.type = type;
    record.model = model;
    record.label = callsign;
    record.detail = (type ? type + ' ' : '') + Math.round(altitude) + ' ft';
    return record;
  }

  // Where a record is at a moment, in world pixels of the given scale: its
  // report's place, moved on by its speed along its heading. The report's
  // place and the motion are worked out once per report and scale, so that a
  // frame costs a multiplication per aircraft.
  function glide(a, now, scale, out) {
    if (a.scale !== scale || a.placed !== a.t0) {
      a.scale = scale;
      a.placed = a.t0;
      const sl = Math.sin(Math.max(-85, Math.min(85, a.lat)) * Math.PI / 180);
      a.wx = (a.lon + 180) / 360 * scale;
      a.wy = (0.5 - Math.log((1 + sl) / (1 - sl)) / (4 * Math.PI)) * scale;
      // Nautical miles a second, as world pixels (Mercator stretches by 1/cos).
      const h = a.heading * Math.PI / 180;
      const perNm = scale / (360 * NM_PER_DEGREE) / Math.max(0.01, Math.cos(a.lat * Math.PI / 180));
      const nmPerSecond = a.speed / 3600;
      a.vx = Math.sin(h) * nmPerSecond * perNm;
      a.vy = -Math.cos(h) * nmPerSecond * perNm;
      a.step = Math.round(((a.heading % 360) + 360) % 360 / 5) % STEPS;
    }
    const seconds = Math.min((now - a.t0) / 1000, MAX_GLIDE_SECONDS);
    out.x = a.wx + a.vx * seconds;
    out.y = a.wy + a.vy * seconds;
  }

  // The symbols, one per 5 degrees of heading and per kind, drawn once.
  const SPRITE = 24;
  const STEPS = 72;
  const COLOURS = { pilot: '#1f5fa8', peer: '#2e8b57', own: '#d2461e' };
  // Nose up: fuselage, wings, tail.
  const OUTLINE = [[0, -10], [2, -4], [10, 1], [10, 3], [2, 1], [1.5, 7], [4, 9], [4, 10], [0, 9],
                   [-4, 10], [-4, 9], [-1.5, 7], [-2, 1], [-10, 3], [-10, 1], [-2, -4]];
  const sprites = {};
  function makeSprites(colour) {
    const sheet = document.createElement('canvas');
    sheet.width = SPRITE * STEPS;
    sheet.height = SPRITE;
    const g = sheet.getContext('2d');
    for (let i = 0; i < STEPS; i++) {
      g.save();
      g.translate(i * SPRITE + SPRITE / 2, SPRITE / 2);
      g.rotate(i * 5 * Math.PI / 180);
      g.fillStyle = colour;
      g.strokeStyle = '#fff';
      g.lineWidth = 1;
      g.beginPath();
      OUTLINE.forEach(([px, py], k) => (k ? g.lineTo(px, py) : g.moveTo(px, py)));
      g.closePath();
      g.fill(); g.stroke();
      g.restore();
    }
    return sheet;
  }
  for (const kind in COLOURS) {
    sprites[kind] = makeSprites(COLOURS[kind]);
    // A bitmap is drawn faster than a canvas; the canvas serves until it is there.
    createImageBitmap(sprites[kind]).then((bitmap) => { sprites[kind] = bitmap; });
  }

  const canvas = document.createElement('canvas');
  canvas.id = 'traffic';
  canvas.style.position = 'absolute';
  canvas.style.left = '0';
  canvas.style.top = '0';
  canvas.style.pointerEvents = 'none';
  canvas.style.zIndex = '450';  // above the map's panes, below its controls
  map.getContainer().appendChild(canvas);
  const context = canvas.getContext('2d');

  function fitCanvas() {
    const size = map.getSize();
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(size.x * ratio);
    canvas.height = Math.round(size.y * ratio);
    canvas.style.width = size.x + 'px';
    canvas.style.height = size.y + 'px';
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
  }
  map.on('resize', fitCanvas);
  fitCanvas();

  // The view's top left corner in world pixels (Web Mercator, as Leaflet).
  function view() {
    const scale = 256 * Math.pow(2, map.getZoom());
    const centre = map.getCenter();
    const size = map.getSize();
    const s = Math.sin(centre.lat * Math.PI / 180);
    return {
      scale, size,
      left: (centre.lng + 180) / 360 * scale - size.x / 2,
      top: (0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * scale - size.y / 2,
    };
  }

  const CELL_W = 110, CELL_H = 44;
  let labelCells = new Uint8Array(0);

  // A busy sky is drawn as pixels: a small outline per heading step, written
  // straight into one image that goes onto the canvas at once (thousands of
  // drawImage calls would not keep the frame rate).
  const SMALL = 15;
  const masks = [];
  (function makeMasks() {
    const sheet = document.createElement('canvas');
    sheet.width = SMALL; sheet.height = SMALL;
    const g = sheet.getContext('2d', { willReadFrequently: true });
    for (let i = 0; i < STEPS; i++) {
      g.clearRect(0, 0, SMALL, SMALL);
      g.save();
      g.translate(SMALL / 2, SMALL / 2);
      g.rotate(i * 5 * Math.PI / 180);
      g.scale(0.65, 0.65);
      g.beginPath();
      OUTLINE.forEach(([px, py], k) => (k ? g.lineTo(px, py) : g.moveTo(px, py)));
      g.closePath();
      g.fill();
      g.restore();
      const alpha = g.getImageData(0, 0, SMALL, SMALL).data;
      const offsets = [];
      for (let p = 0; p < SMALL * SMALL; p++)
        if (alpha[p * 4 + 3] > 90) offsets.push(p % SMALL - (SMALL >> 1), Math.floor(p / SMALL) - (SMALL >> 1));
      masks.push(Int16Array.from(offsets));
    }
  })();
  // The colours as the image's words (little-endian RGBA).
  const WORDS = {};
  for (const kind in COLOURS) {
    const c = parseInt(COLOURS[kind].slice(1), 16);
    WORDS[kind] = (0xff000000 | ((c & 0xff) << 16) | (c & 0xff00) | (c >> 16)) >>> 0;
  }
  let image = null, pixels = null;

  // Places a record for this frame; false when it is outside the view.
  function place(a, now, v, point) {
    glide(a, now, v.scale, point);
    let x = point.x - v.left;
    // The copy of the world nearest to the view.
    if (x < -v.scale / 2) x += v.scale; else if (x > v.scale / 2 + v.size.x) x -= v.scale;
    const y = point.y - v.top;
    a.labelled = false;
    if (x < -SPRITE || y < -SPRITE || x > v.size.x + SPRITE || y > v.size.y + SPRITE) return false;
    a.x = x; a.y = y; a.drawn = frameNumber;
    return true;
  }

  function sprite(a) {
    // Whole pixels: a plain copy, no resampling.
    context.drawImage(sprites[a.kind], a.step * SPRITE, 0, SPRITE, SPRITE,
                      Math.round(a.x - SPRITE / 2), Math.round(a.y - SPRITE / 2), SPRITE, SPRITE);
  }

  // The callsign, and below it the type and altitude.
  function label(a, outlined) {
    const x = a.x + 12;
    if (outlined) {
      context.strokeText(a.label, x, a.y - 6);
      context.strokeText(a.detail, x, a.y + 6);
    }
    context.fillStyle = COLOURS[a.kind];
    context.fillText(a.label, x, a.y - 6);
    context.fillText(a.detail, x, a.y + 6);
    a.labelled = true;
  }

  function drawMany(v, now, point) {
    const ratio = canvas.width / v.size.x;
    const w = canvas.width, h = canvas.height;
    if (!image || image.width !== w || image.height !== h) {
      image = context.createImageData(w, h);
      pixels = new Uint32Array(image.data.buffer);
    }
    pixels.fill(0);
    for (const a of traffic.values()) {
      if (!place(a, now, v, point)) continue;
      const cx = Math.round(a.x * ratio), cy = Math.round(a.y * ratio);
      const m = masks[a.step], word = WORDS[a.kind];
      for (let k = 0; k < m.length; k += 2) {
        const x = cx + m[k], y = cy + m[k + 1];
        if (x >= 0 && x < w && y >= 0 && y < h) pixels[y * w + x] = word;
      }
    }
    context.putImageData(image, 0, 0);
    // One label per cell of the view, plain.
    const columns = Math.ceil(v.size.x / CELL_W) + 1, rows = Math.ceil(v.size.y / CELL_H) + 1;
    if (labelCells.length < columns * rows) labelCells = new Uint8Array(columns * rows);
    else labelCells.fill(0, 0, columns * rows);
    for (const a of traffic.values()) {
      if (a.drawn !== frameNumber) continue;
      const cell = Math.floor(a.y / CELL_H) * columns + Math.floor(a.x / CELL_W);
      if (cell < 0 || cell >= labelCells.length || labelCells[cell]) continue;
      labelCells[cell] = 1;
      label(a, false);
    }
  }

  let drawSeconds = 0;  // the time draw took, averaged over about a second
  function draw(now) {
    const began = performance.now();
    frameNumber++;
    const v = view();
    context.font = '11px system-ui, sans-serif';
    context.textBaseline = 'middle';
    context.lineWidth = 3;
    context.strokeStyle = 'rgba(255,255,255,0.9)';
    const point = { x: 0, y: 0 };
    if (traffic.size > LABELS_ALWAYS) {
      drawMany(v, now, point);
    } else {
      context.clearRect(0, 0, v.size.x, v.size.y);
      for (const a of traffic.values()) {
        if (!place(a, now, v, point)) continue;
        sprite(a);
        label(a, true);
      }
    }
    if (own && place(own, now, v, point)) {
      sprite(own);
      label(own, true);
    }
    drawSeconds += ((performance.now() - began) / 1000 - drawSeconds) / 60;
    requestAnimationFrame(draw);
  }
  requestAnimationFrame(draw);

  // ------------------------------------------------------------ side bar
  const $ = (id) => document.getElementById(id);
  const controllerLayer = L.layerGroup().addTo(map);
  let controllersShown = '';
  let historyShown = -1;
  let centred = false;
  let lastSnapshot = null;

  function distanceNm(lat1, lon1, lat2, lon2) {
    const r = Math.PI / 180;
    const a = Math.sin((lat2 - lat1) * r / 2) ** 2 +
              Math.cos(lat1 * r) * Math.cos(lat2 * r) * Math.sin((lon2 - lon1) * r / 2) ** 2;
    return 2 * 3440.065 * Math.asin(Math.min(1, Math.sqrt(a)));
  }

  function cell(row, text) {
    const td = document.createElement('td');
    td.textContent = text;
    row.appendChild(td);
  }

  function showControllers(s) {
    const listed = s.controllers.map(([callsign, frequency, range, lat, lon]) => ({
      callsign, frequency, range, lat, lon,
      distance: lat === null || !s.own ? Infinity : distanceNm(s.own[3], s.own[4], lat, lon),
    }));
    listed.sort((a, b) => a.distance - b.distance || (a.callsign < b.callsign ? -1 : 1));
    const body = $('controllers').tBodies[0];
    body.replaceChildren();
    for (const c of listed) {
      const row = document.createElement('tr');
      row.dataset.callsign = c.callsign;
      cell(row, c.callsign);
      cell(row, c.frequency.toFixed(3));
      cell(row, c.distance === Infinity ? '' : c.distance.toFixed(0) + ' NM');
      row.addEventListener('click', () => act('tune', c.callsign));
      body.appendChild(row);
    }
    const key = JSON.stringify(s.controllers);
    if (key === controllersShown) return;
    controllersShown = key;
    controllerLayer.clearLayers();
    for (const c of listed) {
      if (c.lat === null) continue;
      L.circle([c.lat, c.lon], { radius: Math.max(1, c.range) * 1852, color: '#7a4b9a', weight: 1,
                                 fillOpacity: 0.04, interactive: false }).addTo(controllerLayer);
      const label = document.createElement('span');
      label.textContent = c.callsign + ' ' + c.frequency.toFixed(3);
      L.circleMarker([c.lat, c.lon], { radius: 5, color: '#7a4b9a', fillOpacity: 0.9 })
        .bindTooltip(label, { permanent: true, direction: 'right', className: 'atc-label' })
        .on('click', () => act('tune', c.callsign))
        .addTo(controllerLayer);
    }
  }

  function showHistory(s) {
    if (s.historyShown === historyShown) return;
    historyShown = s.historyShown;
    const pane = $('messages');
    const atBottom = pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 4;
    pane.replaceChildren(...s.history.map(([, , , text]) => {
      const div = document.createElement('div');
      div.textContent = text;
      return div;
    }));
    if (atBottom) pane.scrollTop = pane.scrollHeight;
  }

  function showOwn(s) {
    if (!s.own) {
      own = null;
      $('own').textContent = 'not in the world yet';
      return;
    }
    own = report(own, s.own, 'own', performance.now());
    const [callsign, , , lat, lon, heading, altitude, speed] = s.own;
    $('own').textContent =
      `${callsign}  ${lat.toFixed(4)} ${lon.toFixed(4)}  HDG ${Math.round(heading)}  ` +
      `${Math.round(altitude)} ft  ${Math.round(speed)} kt  COM1 ${s.com1.toFixed(3)}  ` +
      `XPDR ${String(s.transponder.code).padStart(4, '0')} ${s.transponder.mode}`;
    if (!centred) {
      centred = true;
      map.setView([lat, lon], 9);
    }
  }

  function show(s) {
    lastSnapshot = s;
    document.body.classList.remove('stale');
    const now = performance.now();
    const seen = new Set();
    for (const [list, kind] of [[s.pilots, 'pilot'], [s.peers, 'peer']]) {
      for (const entry of list) {
        seen.add(entry[0]);
        traffic.set(entry[0], report(traffic.get(entry[0]), entry, kind, now));
      }
    }
    for (const callsign of traffic.keys()) if (!seen.has(callsign)) traffic.delete(callsign);
    showOwn(s);
    const state = $('connection');
    state.textContent = s.connection;
    state.className = 'state ' + s.connection;
    $('server').textContent = s.server;
    $('metar').textContent = s.metar || 'none yet';
    showControllers(s);
    showHistory(s);
  }

  // ------------------------------------------------------------ the plug-in
  function act(what, body) {
    return fetch(what, { method: 'POST', headers: { 'X-CorvaLink-Token': token,
                                                    'Content-Type': 'text/plain;charset=utf-8' },
                         body: body || '' });
  }

  $('sendform').addEventListener('submit', (event) => {
    event.preventDefault();
    const line = $('line').value;
    if (!line) return;
    act('send', line).then((r) => { if (r.ok) $('line').value = ''; });
  });
  $('fileplan').addEventListener('click', () => act('plan'));

  function stopped(why) {
    document.body.classList.add('stale');
    const state = $('connection');
    state.textContent = why;
    state.className = 'state stopped';
  }

  const events = new EventSource('events');
  events.onmessage = (event) => show(JSON.parse(event.data));
  events.onerror = () => {
    // The browser tries again while it can; a stopped plug-in comes back with
    // a new address (and token), so this page can only say so.
    stopped(events.readyState === EventSource.CLOSED
      ? 'map stopped: open its new address from CorvaLink'
      : 'no contact with the plug-in');
  };

  // For the tests and the curious: what the last frame drew.
  window.corvaMap = {
    map,
    frames: () => frameNumber,
    drawMilliseconds: () => drawSeconds * 1000,
    snapshot: () => lastSnapshot,
    drawn: () => [...traffic.values(), ...(own ? [own] : [])]
      .filter((a) => a.drawn === frameNumber)
      .map((a) => ({ callsign: a.callsign, kind: a.kind, x: a.x, y: a.y, labelled: a.labelled })),
  };
})();
