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
      const renderer = L.canvas({ padding: 0.5 });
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
    record.label = callsign + (type ? ' ' + type : '') + ' ' + Math.round(altitude) + ' ft';
    return record;
  }

  function glide(a, now) {
    const seconds = Math.min((now - a.t0) / 1000, MAX_GLIDE_SECONDS);
    const nm = a.speed * seconds / 3600;
    const h = a.heading * Math.PI / 180;
    const lat = a.lat + nm * Math.cos(h) / NM_PER_DEGREE;
    const lon = a.lon + nm * Math.sin(h) / (NM_PER_DEGREE * Math.max(0.01, Math.cos(a.lat * Math.PI / 180)));
    return [lat, lon];
  }

  // The symbols, one per 5 degrees of heading and per kind, drawn once.
  const SPRITE = 24;
  const STEPS = 72;
  const COLOURS = { pilot: '#1f5fa8', peer: '#2e8b57', own: '#d2461e' };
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
      g.beginPath();  // nose up: fuselage, wings, tail
      g.moveTo(0, -10); g.lineTo(2, -4); g.lineTo(10, 1); g.lineTo(10, 3); g.lineTo(2, 1);
      g.lineTo(1.5, 7); g.lineTo(4, 9); g.lineTo(4, 10); g.lineTo(0, 9); g.lineTo(-4, 10);
      g.lineTo(-4, 9); g.lineTo(-1.5, 7); g.lineTo(-2, 1); g.lineTo(-10, 3); g.lineTo(-10, 1);
      g.lineTo(-2, -4); g.closePath();
      g.fill(); g.stroke();
      g.restore();
    }
    return sheet;
  }
  for (const kind in COLOURS) sprites[kind] = makeSprites(COLOURS[kind]);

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

  // Web Mercator, as Leaflet projects, without an object per point.
  function projector() {
    const zoom = map.getZoom();
    const scale = 256 * Math.pow(2, zoom);
    const centre = map.getCenter();
    const size = map.getSize();
    const cx = (centre.lng + 180) / 360 * scale;
    const s = Math.sin(centre.lat * Math.PI / 180);
    const cy = (0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * scale;
    const left = cx - size.x / 2, top = cy - size.y / 2;
    return (lat, lon, out) => {
      const sl = Math.sin(Math.max(-85, Math.min(85, lat)) * Math.PI / 180);
      let x = (lon + 180) / 360 * scale - left;
      // The copy of the world nearest to the view.
      if (x < -scale / 2) x += scale; else if (x > scale + size.x - scale / 2) x -= scale;
      out.x = x;
      out.y = (0.5 - Math.log((1 + sl) / (1 - sl)) / (4 * Math.PI)) * scale - top;
    };
  }

  const CELL_W = 110, CELL_H = 26;
  let labelCells = new Uint8Array(0);

  function draw(now) {
    frameNumber++;
    const size = map.getSize();
    context.clearRect(0, 0, size.x, size.y);
    const project = projector();
    const all = own ? [...traffic.values(), own] : traffic.values();
    const many = traffic.size > LABELS_ALWAYS;
    const columns = Math.ceil(size.x / CELL_W) + 1, rows = Math.ceil(size.y / CELL_H) + 1;
    if (labelCells.length < columns * rows) labelCells = new Uint8Array(columns * rows);
    else labelCells.fill(0, 0, columns * rows);
    context.font = '11px system-ui, sans-serif';
    context.textBaseline = 'middle';
    context.lineWidth = 3;
    context.strokeStyle = 'rgba(255,255,255,0.9)';
    const point = { x: 0, y: 0 };
    for (const a of all) {
      const [lat, lon] = glide(a, now);
      project(lat, lon, point);
      a.labelled = false;
      if (point.x < -SPRITE || point.y < -SPRITE || point.x > size.x + SPRITE || point.y > size.y + SPRITE)
        continue;
      a.x = point.x; a.y = point.y; a.drawn = frameNumber;
      const step = Math.round(((a.heading % 360) + 360) % 360 / 5) % STEPS;
      context.drawImage(sprites[a.kind], step * SPRITE, 0, SPRITE, SPRITE,
                        point.x - SPRITE / 2, point.y - SPRITE / 2, SPRITE, SPRITE);
      if (many && a !== own) {
        const cell = Math.floor(point.y / CELL_H) * columns + Math.floor(point.x / CELL_W);
        if (cell < 0 || cell >= labelCells.length || labelCells[cell]) continue;
        labelCells[cell] = 1;
      }
      context.fillStyle = COLOURS[a.kind];
      context.strokeText(a.label, point.x + 12, point.y);
      context.fillText(a.label, point.x + 12, point.y);
      a.labelled = true;
    }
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
    pane.replaceChildren(...s.history.map((line) => {
      const div = document.createElement('div');
      div.textContent = line;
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
    snapshot: () => lastSnapshot,
    drawn: () => [...traffic.values(), ...(own ? [own] : [])]
      .filter((a) => a.drawn === frameNumber)
      .map((a) => ({ callsign: a.callsign, kind: a.kind, x: a.x, y: a.y, labelled: a.labelled })),
  };
})();
