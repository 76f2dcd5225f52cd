// CorvaLink's live map: the plug-in's snapshots (server-sent events) drawn
// over Natural Earth's coastlines and borders and the airports of the airport
// data. Aircraft, controllers, airports, the plan and every label are drawn on
// one canvas each animation frame; aircraft move on by their speed and
// heading between reports. Labels are placed by priority (own aircraft, tuned
// controller, selected, then the rest) where they overlap no other label.
// Every text from the network or the data file goes into the page as text.
'use strict';

(function () {
  const token = location.pathname.split('/')[1] || '';
  const NM_PER_DEGREE = 60;
  const EARTH_NM = 3440.065;
  const MAX_GLIDE_SECONDS = 30;  // no report for longer: the aircraft stays put
  const MANY = 300;              // more symbols than this: drawn as pixels
  const LIST_ROWS = 200;         // rows of a list shown; a filter finds the rest
  const MAJOR_ZOOM = 5;          // airports with scheduled service from here
  const ALL_AIRPORTS_ZOOM = 8;   // every airport from here
  const AIRPORT_LABEL_ZOOM = 7;
  const AIRPORT_NAME_ZOOM = 10;
  const FOLLOW_SLACK = 40;       // pixels the own aircraft may drift before the map follows
  const RAD = Math.PI / 180;
  const $ = (id) => document.getElementById(id);

  // ------------------------------------------------------------ colours
  const theme = {};
  const THEME_KEYS = ['land', 'coast', 'border', 'pilot', 'peer', 'own', 'atc', 'tuned', 'airport',
                      'plan', 'ring', 'selected', 'label', 'label-line', 'fg'];
  function readTheme() {
    const style = getComputedStyle(document.documentElement);
    for (const key of THEME_KEYS) theme[key] = style.getPropertyValue('--' + key).trim();
  }
  readTheme();

  // ------------------------------------------------------------ the map
  const map = L.map('map', { preferCanvas: true, worldCopyJump: true, zoomSnap: 0.5 })
    .setView([50, 8.5], 6);
  map.attributionControl.setPrefix('');
  map.attributionControl.addAttribution('Natural Earth, OurAirports');

  let landLayers = [];
  function styleLand() {
    if (landLayers.length !== 2) return;
    landLayers[0].setStyle({ color: theme.coast, fillColor: theme.land });
    landLayers[1].setStyle({ color: theme.border });
  }
  fetch('countries-50m.json')
    .then((r) => r.json())
    .then((world) => {
      // Below the traffic canvas, which covers the map's panes.
      map.createPane('world').style.zIndex = 350;
      const renderer = L.canvas({ padding: 0.5, pane: 'world' });
      landLayers = [
        L.geoJSON(topojson.feature(world, world.objects.land), {
          renderer, interactive: false,
          style: { stroke: true, weight: 1, fillOpacity: 1 },
        }).addTo(map),
        L.geoJSON(topojson.mesh(world, world.objects.countries, (a, b) => a !== b), {
          renderer, interactive: false, style: { weight: 0.8, dashArray: '3 3' },
        }).addTo(map),
      ];
      styleLand();
    })
    .catch(() => {});

  // ------------------------------------------------------------ airports
  // [code, name, latitude, longitude, elevation, major]
  let airports = [];
  const airportByCode = new Map();
  fetch('airports.json')
    .then((r) => (r.ok ? r.json() : { airports: [] }))
    .then((data) => {
      const list = Array.isArray(data.airports) ? data.airports : [];
      airports = [];
      for (const entry of list) {
        if (!Array.isArray(entry) || typeof entry[0] !== 'string') continue;
        const [code, name, lat, lon, elevation, major] = entry;
        if (!Number.isFinite(lat) || !Number.isFinite(lon)) continue;
        const a = { code, name: typeof name === 'string' ? name : '', lat, lon,
                    elevation: Number(elevation) || 0, major: major === 1, scale: 0 };
        airports.push(a);
        if (!airportByCode.has(code)) airportByCode.set(code, a);
      }
      planKey = null;  // the plan's airports may be known now
      if (lastSnapshot) showPlan(lastSnapshot);
    })
    .catch(() => {});

  // ------------------------------------------------------------ geometry
  function distanceNm(lat1, lon1, lat2, lon2) {
    const a = Math.sin((lat2 - lat1) * RAD / 2) ** 2 +
              Math.cos(lat1 * RAD) * Math.cos(lat2 * RAD) * Math.sin((lon2 - lon1) * RAD / 2) ** 2;
    return 2 * EARTH_NM * Math.asin(Math.min(1, Math.sqrt(a)));
  }
  function bearing(lat1, lon1, lat2, lon2) {
    const y = Math.sin((lon2 - lon1) * RAD) * Math.cos(lat2 * RAD);
    const x = Math.cos(lat1 * RAD) * Math.sin(lat2 * RAD) -
              Math.sin(lat1 * RAD) * Math.cos(lat2 * RAD) * Math.cos((lon2 - lon1) * RAD);
    return (Math.atan2(y, x) / RAD + 360) % 360;
  }
  // Points along the great circle from a to b.
  function greatCircle(a, b, steps) {
    const toVector = (p) => [Math.cos(p.lat * RAD) * Math.cos(p.lon * RAD),
                             Math.cos(p.lat * RAD) * Math.sin(p.lon * RAD), Math.sin(p.lat * RAD)];
    const u = toVector(a), w = toVector(b);
    const angle = Math.acos(Math.max(-1, Math.min(1, u[0] * w[0] + u[1] * w[1] + u[2] * w[2])));
    const points = [];
    for (let i = 0; i <= steps; i++) {
      const f = i / steps;
      let k1 = 1 - f, k2 = f;
      if (angle > 1e-9) {
        k1 = Math.sin((1 - f) * angle) / Math.sin(angle);
        k2 = Math.sin(f * angle) / Math.sin(angle);
      }
      const x = k1 * u[0] + k2 * w[0], y = k1 * u[1] + k2 * w[1], z = k1 * u[2] + k2 * w[2];
      points.push({ lat: Math.atan2(z, Math.hypot(x, y)) / RAD, lon: Math.atan2(y, x) / RAD,
                    scale: 0 });
    }
    return points;
  }
  // World pixels (Web Mercator, as Leaflet) of a place at a scale, kept on
  // the record until the scale changes.
  function project(p, scale) {
    if (p.scale !== scale) {
      p.scale = scale;
      const s = Math.sin(Math.max(-85, Math.min(85, p.lat)) * RAD);
      p.wx = (p.lon + 180) / 360 * scale;
      p.wy = (0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * scale;
    }
  }
  // The view's top left corner in world pixels.
  function view() {
    const zoom = map.getZoom();
    const scale = 256 * Math.pow(2, zoom);
    const centre = map.getCenter();
    const size = map.getSize();
    const s = Math.sin(centre.lat * RAD);
    return {
      zoom, scale, size,
      left: (centre.lng + 180) / 360 * scale - size.x / 2,
      top: (0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * scale - size.y / 2,
    };
  }
  // Screen x, y of world pixels in the view (the copy of the world nearest to it).
  function screen(v, wx, wy, out) {
    let x = wx - v.left;
    if (x < -v.scale / 2) x += v.scale; else if (x > v.scale / 2 + v.size.x) x -= v.scale;
    out.x = x;
    out.y = wy - v.top;
    return out;
  }
  const inView = (v, x, y, margin) =>
    x >= -margin && y >= -margin && x <= v.size.x + margin && y <= v.size.y + margin;
  // Pixels per nautical mile at a latitude.
  const pixelsPerNm = (v, lat) => v.scale / (360 * NM_PER_DEGREE) / Math.max(0.01, Math.cos(lat * RAD));

  // ------------------------------------------------------------ aircraft
  // One record per callsign: the last report and when it came.
  const traffic = new Map();
  let own = null;
  let frameNumber = 0;
  let controllers = [];  // as listed, with their places
  let tuned = null;      // the controller on COM 1
  let selected = null;   // { kind: 'aircraft' | 'atc', callsign }

  function report(record, entry, kind, now) {
    const [callsign, type, model, lat, lon, heading, altitude, speed] = entry;
    if (!record) {
      record = { callsign, kind, lat, lon, heading, altitude, speed, t0: now, x: 0, y: 0,
                 drawn: -1, labelled: false, placed: -1 };
    } else if (record.lat !== lat || record.lon !== lon || record.altitude !== altitude ||
               record.heading !== heading || record.speed !== speed) {
      // A new report: the symbol jumps to it and glides on from there.
      record.lat = lat; record.lon = lon; record.heading = heading;
      record.altitude = altitude; record.speed = speed; record.t0 = now;
    }
    record.type = type;
    record.model = model;
    const detail = (type ? type + ' ' : '') + Math.round(altitude) + ' ft';
    if (record.label !== callsign || record.detail !== detail) {
      record.label = callsign;
      record.detail = detail;
      record.lines = [callsign, detail];  // a new array: measured again when next labelled
    }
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
      const sl = Math.sin(Math.max(-85, Math.min(85, a.lat)) * RAD);
      a.wx = (a.lon + 180) / 360 * scale;
      a.wy = (0.5 - Math.log((1 + sl) / (1 - sl)) / (4 * Math.PI)) * scale;
      // Nautical miles a second, as world pixels (Mercator stretches by 1/cos).
      const h = a.heading * RAD;
      const perNm = scale / (360 * NM_PER_DEGREE) / Math.max(0.01, Math.cos(a.lat * RAD));
      const nmPerSecond = a.speed / 3600;
      a.vx = Math.sin(h) * nmPerSecond * perNm;
      a.vy = -Math.cos(h) * nmPerSecond * perNm;
      a.step = Math.round(((a.heading % 360) + 360) % 360 / 5) % STEPS;
    }
    const seconds = Math.min((now - a.t0) / 1000, MAX_GLIDE_SECONDS);
    out.x = a.wx + a.vx * seconds;
    out.y = a.wy + a.vy * seconds;
  }

  // The symbols, one per 5 degrees of heading and per kind, drawn once per theme.
  const SPRITE = 24;
  const STEPS = 72;
  const KINDS = ['pilot', 'peer', 'own', 'selected'];
  // Nose up: fuselage, wings, tail.
  const OUTLINE = [[0, -10], [2, -4], [10, 1], [10, 3], [2, 1], [1.5, 7], [4, 9], [4, 10], [0, 9],
                   [-4, 10], [-4, 9], [-1.5, 7], [-2, 1], [-10, 3], [-10, 1], [-2, -4]];
  let sprites = {};
  function makeSprites(colour) {
    const sheet = document.createElement('canvas');
    sheet.width = SPRITE * STEPS;
    sheet.height = SPRITE;
    const g = sheet.getContext('2d');
    for (let i = 0; i < STEPS; i++) {
      g.save();
      g.translate(i * SPRITE + SPRITE / 2, SPRITE / 2);
      g.rotate(i * 5 * RAD);
      g.fillStyle = colour;
      g.strokeStyle = theme.label;
      g.lineWidth = 1;
      g.beginPath();
      OUTLINE.forEach(([px, py], k) => (k ? g.lineTo(px, py) : g.moveTo(px, py)));
      g.closePath();
      g.fill(); g.stroke();
      g.restore();
    }
    return sheet;
  }
  // The colours as the image's words (little-endian RGBA).
  const WORDS = {};
  function colourWord(colour) {
    const c = parseInt(colour.replace('#', '').slice(0, 6), 16) || 0;
    return (0xff000000 | ((c & 0xff) << 16) | (c & 0xff00) | (c >> 16)) >>> 0;
  }
  function makeSymbols() {
    const made = {};
    for (const kind of KINDS) {
      made[kind] = makeSprites(theme[kind]);
      WORDS[kind] = colourWord(theme[kind]);
      // A bitmap is drawn faster than a canvas; the canvas serves until it is there.
      createImageBitmap(made[kind]).then((bitmap) => { if (sprites === made) made[kind] = bitmap; });
    }
    sprites = made;
  }
  makeSymbols();

  const canvas = document.createElement('canvas');
  canvas.id = 'drawing';
  canvas.style.position = 'absolute';
  canvas.style.left = '0';
  canvas.style.top = '0';
  // Clicks go through to the map, which hit-tests them against what was drawn.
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
      g.rotate(i * 5 * RAD);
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
  let image = null, pixels = null;

  // Places a record for this frame; false when it is outside the view.
  function place(a, now, v, point) {
    glide(a, now, v.scale, point);
    screen(v, point.x, point.y, point);
    a.labelled = false;
    if (!inView(v, point.x, point.y, SPRITE)) return false;
    a.x = point.x; a.y = point.y; a.drawn = frameNumber;
    return true;
  }

  function sprite(a, kind) {
    // Whole pixels: a plain copy, no resampling.
    context.drawImage(sprites[kind || a.kind], a.step * SPRITE, 0, SPRITE, SPRITE,
                      Math.round(a.x - SPRITE / 2), Math.round(a.y - SPRITE / 2), SPRITE, SPRITE);
  }

  // ------------------------------------------------------------ labels
  // Placed boxes of this frame, and a grid of the view whose cells list the
  // boxes over them: a label goes where no placed box is.
  const CELL = 32;
  const SLOTS = 6;  // boxes a cell can list; a full cell takes no more
  const LABEL_FONT = '11px system-ui, sans-serif';
  const BOLD_FONT = 'bold 11px system-ui, sans-serif';
  const LINE = 13;
  let gridColumns = 0, gridRows = 0, gridCount = new Uint8Array(0), gridBoxes = new Int32Array(0);
  let boxes = new Float32Array(4 * 1024), boxCount = 0;
  const labels = [];  // what was labelled this frame, for drawing and for clicks

  function startLabels(v) {
    gridColumns = Math.ceil(v.size.x / CELL) + 1;
    gridRows = Math.ceil(v.size.y / CELL) + 1;
    const cells = gridColumns * gridRows;
    if (gridCount.length < cells) {
      gridCount = new Uint8Array(cells);
      gridBoxes = new Int32Array(cells * SLOTS);
    } else {
      gridCount.fill(0, 0, cells);
    }
    boxCount = 0;
    labels.length = 0;
  }

  // True when the box overlaps no placed box (and lies in the view).
  function free(x1, y1, x2, y2, v) {
    if (x1 < 0 || y1 < 0 || x2 > v.size.x || y2 > v.size.y) return false;
    const c1 = Math.floor(x1 / CELL), c2 = Math.floor(x2 / CELL);
    const r1 = Math.floor(y1 / CELL), r2 = Math.floor(y2 / CELL);
    for (let r = r1; r <= r2; r++) {
      for (let c = c1; c <= c2; c++) {
        const cell = r * gridColumns + c;
        const n = gridCount[cell];
        if (n >= SLOTS) return false;
        for (let k = 0; k < n; k++) {
          const b = gridBoxes[cell * SLOTS + k] * 4;
          if (x1 < boxes[b + 2] && x2 > boxes[b] && y1 < boxes[b + 3] && y2 > boxes[b + 1]) return false;
        }
      }
    }
    return true;
  }

  function take(x1, y1, x2, y2) {
    if (boxCount * 4 >= boxes.length) {
      const more = new Float32Array(boxes.length * 2);
      more.set(boxes);
      boxes = more;
    }
    const b = boxCount++;
    boxes.set([x1, y1, x2, y2], b * 4);
    const c1 = Math.floor(x1 / CELL), c2 = Math.floor(x2 / CELL);
    const r1 = Math.floor(y1 / CELL), r2 = Math.floor(y2 / CELL);
    for (let r = r1; r <= r2; r++) {
      for (let c = c1; c <= c2; c++) {
        const cell = r * gridColumns + c;
        // A full cell refuses every later box over it, so nothing is lost.
        if (gridCount[cell] < SLOTS) gridBoxes[cell * SLOTS + gridCount[cell]++] = b;
      }
    }
  }

  // Text widths, measured once per text and font.
  const widths = new Map();
  function width(text, font) {
    const key = font + '\u0000' + text;
    let w = widths.get(key);
    if (w === undefined) {
      context.font = font;
      w = context.measureText(text).width;
      if (widths.size > 50000) widths.clear();
      widths.set(key, w);
    }
    return w;
  }

  // Tries the places beside a symbol at x, y; the label when one is free.
  // lines: one or two texts; spots: how many places to try.
  const SPOTS = [[1, -0.5], [-1, -0.5], [1, -1.2], [1, 0.2], [-1, -1.2], [-1, 0.2]];
  // The size of a label's box is kept on its owner while its lines and font stay.
  function label(owner, x, y, lines, colour, bold, v, spots, gap) {
    const font = bold ? BOLD_FONT : LABEL_FONT;
    let w;
    if (owner && owner.boxLines === lines && owner.boxFont === font) {
      w = owner.boxW;
    } else {
      w = 0;
      for (const text of lines) w = Math.max(w, width(text, font));
      w = Math.ceil(w) + 6;
      if (owner) { owner.boxLines = lines; owner.boxFont = font; owner.boxW = w; }
    }
    const h = lines.length * LINE + 2;
    for (let i = 0; i < spots; i++) {
      const [side, up] = SPOTS[i];
      const x1 = side > 0 ? x + gap : x - gap - w;
      const y1 = Math.round(y + up * h);
      if (!free(x1, y1, x1 + w, y1 + h, v)) continue;
      take(x1, y1, x1 + w, y1 + h);
      const placed = { owner, lines, colour, font, x: x1, y: y1, w, h };
      labels.push(placed);
      return placed;
    }
    return null;
  }

  function drawLabels() {
    context.textBaseline = 'top';
    context.fillStyle = theme.label;
    context.beginPath();
    for (const l of labels) context.rect(l.x, l.y, l.w, l.h);
    context.fill();
    context.strokeStyle = theme['label-line'];
    context.lineWidth = 1;
    context.stroke();
    let font = '';
    for (const l of labels) {
      if (l.font !== font) context.font = font = l.font;
      context.fillStyle = l.colour;
      for (let i = 0; i < l.lines.length; i++) context.fillText(l.lines[i], l.x + 3, l.y + 2 + i * LINE);
    }
  }

  // ------------------------------------------------------------ the frame
  let plan = null;  // { departure, destination, alternate: airport or null, line: [points] }
  let trafficRange = 0;
  const point = { x: 0, y: 0 };
  const spot = { x: 0, y: 0 };
  let drawnAirports = [];
  let drawnControllers = [];

  function isTuned(c) { return tuned !== null && c === tuned; }
  function isSelected(kind, callsign) {
    return selected !== null && selected.kind === kind && selected.callsign === callsign;
  }

  function drawRing(x, y, radius, text, colour, v) {
    if (radius < 4 || radius > 8 * Math.max(v.size.x, v.size.y)) return;
    context.strokeStyle = colour;
    context.lineWidth = 1.5;
    context.setLineDash([6, 4]);
    context.beginPath();
    context.arc(x, y, radius, 0, 2 * Math.PI);
    context.stroke();
    context.setLineDash([]);
    // Its label where the ring crosses north, if that is in the view.
    if (inView(v, x, y - radius, 0)) label(null, x, y - radius, [text], colour, false, v, 2, 3);
  }

  function drawPlan(v) {
    if (!plan) return;
    const line = (points, dashed) => {
      context.beginPath();
      let previous = null;
      for (const p of points) {
        project(p, v.scale);
        screen(v, p.wx, p.wy, spot);
        // A jump across the edge of the world breaks the line.
        if (previous !== null && Math.abs(spot.x - previous) < v.scale / 2) context.lineTo(spot.x, spot.y);
        else context.moveTo(spot.x, spot.y);
        previous = spot.x;
      }
      context.setLineDash(dashed ? [8, 6] : []);
      context.stroke();
      context.setLineDash([]);
    };
    context.strokeStyle = theme.plan;
    context.lineWidth = 2.5;
    if (plan.line) line(plan.line, false);
    if (plan.alternateLine) line(plan.alternateLine, true);
    context.fillStyle = theme.plan;
    context.beginPath();
    for (const a of [plan.departure, plan.destination, plan.alternate]) {
      if (!a) continue;
      project(a, v.scale);
      screen(v, a.wx, a.wy, spot);
      if (!inView(v, spot.x, spot.y, 0)) continue;
      a.x = spot.x; a.y = spot.y; a.frame = frameNumber;
      context.moveTo(a.x + 5, a.y);
      context.arc(a.x, a.y, 5, 0, 2 * Math.PI);
    }
    context.fill();
  }

  function airportCandidates(v) {
    drawnAirports = [];
    if (v.zoom < MAJOR_ZOOM) return;
    const all = v.zoom >= ALL_AIRPORTS_ZOOM;
    for (const a of airports) {
      if (!all && !a.major) continue;
      project(a, v.scale);
      screen(v, a.wx, a.wy, spot);
      if (!inView(v, spot.x, spot.y, 8)) continue;
      a.x = spot.x; a.y = spot.y;
      drawnAirports.push(a);
    }
  }

  function drawAirports() {
    context.strokeStyle = theme.airport;
    context.lineWidth = 1.5;
    context.beginPath();
    for (const a of drawnAirports) {
      const r = a.major ? 4 : 2.5;
      context.moveTo(a.x + r, a.y);
      context.arc(a.x, a.y, r, 0, 2 * Math.PI);
    }
    context.stroke();
  }

  function placeControllers(v) {
    drawnControllers = [];
    for (const c of controllers) {
      if (c.lat === null) continue;
      project(c, v.scale);
      screen(v, c.wx, c.wy, spot);
      if (!inView(v, spot.x, spot.y, 8)) continue;
      c.x = spot.x; c.y = spot.y; c.frame = frameNumber;
      drawnControllers.push(c);
    }
  }

  function drawControllers(many) {
    const diamond = (c, r) => {
      context.moveTo(c.x, c.y - r); context.lineTo(c.x + r, c.y);
      context.lineTo(c.x, c.y + r); context.lineTo(c.x - r, c.y); context.closePath();
    };
    context.fillStyle = theme.atc;
    context.beginPath();
    const r = many ? 3 : 5;
    for (const c of drawnControllers) if (!isTuned(c)) diamond(c, r);
    context.fill();
    for (const c of drawnControllers) {
      if (!isTuned(c) && !isSelected('atc', c.callsign)) continue;
      context.fillStyle = isTuned(c) ? theme.tuned : theme.selected;
      context.beginPath();
      diamond(c, 6);
      context.fill();
    }
  }

  function drawAircraftMany(v, now) {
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
  }

  let byDistance = [];  // aircraft records, nearest to the own aircraft first
  let drawSeconds = 0;  // the time draw took, averaged over about a second
  let clickedAt = null; // { frame, time } of a selection by click, until it is drawn
  let lastClick = null;

  function draw(now) {
    const began = performance.now();
    frameNumber++;
    const v = view();
    const many = traffic.size + controllers.length > MANY;
    startLabels(v);
    placeControllers(v);
    airportCandidates(v);
    if (many) {
      drawAircraftMany(v, now);
    } else {
      context.clearRect(0, 0, v.size.x, v.size.y);
      for (const a of traffic.values()) place(a, now, v, point);
    }
    drawAirports();
    drawPlan(v);
    drawControllers(many);
    if (!many) for (const a of traffic.values()) if (a.drawn === frameNumber) sprite(a);
    const ownShown = own && place(own, now, v, point);

    let selectionDrawn = false;
    // Labels by priority: own, tuned controller, selected, the plan's
    // airports, the rings, the others nearest first, controllers, airports.
    if (ownShown) {
      sprite(own);
      own.labelled = Boolean(label(own, own.x, own.y, own.lines, theme.own, true, v, 6, 12));
    }
    if (tuned && tuned.frame === frameNumber)
      label(tuned, tuned.x, tuned.y, tuned.lines, theme.tuned, true, v, 6, 8);
    if (selected) {
      if (selected.kind === 'aircraft') {
        const a = traffic.get(selected.callsign);
        if (a && a.drawn === frameNumber) {
          sprite(a, 'selected');
          selectionDrawn = true;
          a.labelled = Boolean(label(a, a.x, a.y, a.lines, theme.selected, true, v, 6, 12));
        }
      } else {
        const c = controllers.find((k) => k.callsign === selected.callsign);
        if (c && c.frame === frameNumber) {
          selectionDrawn = true;
          if (c !== tuned) label(c, c.x, c.y, c.lines, theme.selected, true, v, 6, 8);
        }
      }
    }
    if (plan) {
      for (const [which, a] of [['DEP', plan.departure], ['DEST', plan.destination], ['ALTN', plan.alternate]]) {
        if (a && a.frame === frameNumber) label(a, a.x, a.y, [which + ' ' + a.code], theme.plan, true, v, 6, 8);
      }
    }
    if (ownShown) {
      if (trafficRange > 0)
        drawRing(own.x, own.y, trafficRange * pixelsPerNm(v, own.lat), `traffic ${trafficRange} NM`,
                 theme.ring, v);
      const c = selected && selected.kind === 'atc' &&
                controllers.find((k) => k.callsign === selected.callsign);
      if (c && c.range > 0)
        drawRing(own.x, own.y, c.range * pixelsPerNm(v, own.lat), `${c.callsign} ${c.range} NM`,
                 theme.atc, v);
    }
    const spots = many ? 2 : 6;
    for (const a of byDistance) {
      if (a.drawn !== frameNumber || a.labelled || isSelected('aircraft', a.callsign)) continue;
      a.labelled = Boolean(label(a, a.x, a.y, a.lines, theme[a.kind], false, v, spots, 12));
    }
    for (const c of drawnControllers) {
      if (c === tuned || isSelected('atc', c.callsign)) continue;
      label(c, c.x, c.y, c.lines, theme.atc, false, v, spots, 7);
    }
    if (v.zoom >= AIRPORT_LABEL_ZOOM) {
      for (const a of drawnAirports) {
        if (!a.short) { a.short = [a.code]; a.long = [a.name ? a.code + ' ' + a.name : a.code]; }
        label(a, a.x, a.y, v.zoom >= AIRPORT_NAME_ZOOM ? a.long : a.short, theme.airport, false, v, 2, 6);
      }
    }
    drawLabels();

    if (clickedAt && selectionDrawn) {
      lastClick = { frames: frameNumber - clickedAt.frame, handlerMs: clickedAt.handlerMs,
                    toDrawnMs: performance.now() - clickedAt.time };
      clickedAt = null;
    }
    drawSeconds += ((performance.now() - began) / 1000 - drawSeconds) / 60;
    requestAnimationFrame(draw);
  }
  requestAnimationFrame(draw);

  // ------------------------------------------------------------ selecting
  // What a click means: a symbol right under it, else the label under it,
  // else the nearest symbol within a few pixels.
  function nearest(x, y, within) {
    let best = null, bestDistance = within * within;
    for (const a of traffic.values()) {
      if (a.drawn !== frameNumber) continue;
      const d = (a.x - x) ** 2 + (a.y - y) ** 2;
      if (d < bestDistance) { bestDistance = d; best = { kind: 'aircraft', callsign: a.callsign }; }
    }
    for (const c of drawnControllers) {
      const d = (c.x - x) ** 2 + (c.y - y) ** 2;
      if (d < bestDistance) { bestDistance = d; best = { kind: 'atc', callsign: c.callsign }; }
    }
    return best;
  }
  function hit(x, y) {
    const under = nearest(x, y, 4);
    if (under) return under;
    for (let i = labels.length - 1; i >= 0; i--) {
      const l = labels[i];
      if (l.owner && x >= l.x && x <= l.x + l.w && y >= l.y && y <= l.y + l.h) {
        if (traffic.get(l.owner.callsign) === l.owner) return { kind: 'aircraft', callsign: l.owner.callsign };
        if (controllers.includes(l.owner)) return { kind: 'atc', callsign: l.owner.callsign };
      }
    }
    return nearest(x, y, 12);
  }

  map.on('click', (event) => {
    const began = performance.now();
    const found = hit(event.containerPoint.x, event.containerPoint.y);
    select(found);
    lastClick = null;
    // From the browser's own time of the click, where there is one.
    const at = event.originalEvent ? event.originalEvent.timeStamp : began;
    if (found) clickedAt = { frame: frameNumber, time: at, handlerMs: performance.now() - began };
  });

  // The next frame draws the choice; the lists only move their marks (a
  // rebuilt list would hold that frame up).
  function select(what) {
    selected = what;
    showSelected();
    markTrafficRows();
    markControllerRows();
  }
  function markTrafficRows() {
    for (const row of $('traffic').tBodies[0].rows)
      row.classList.toggle('chosen', isSelected('aircraft', row.dataset.callsign));
  }

  function entry(list, term, text) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = text;
    list.append(dt, dd);
  }

  function fromOwn(lat, lon) {
    if (!own) return '';
    const d = distanceNm(own.lat, own.lon, lat, lon);
    const b = Math.round(bearing(own.lat, own.lon, lat, lon)) % 360;
    return `${d.toFixed(d < 100 ? 1 : 0)} NM, bearing ${String(b).padStart(3, '0')}°`;
  }

  function showSelected() {
    const box = $('selected');
    box.replaceChildren();
    if (selected && selected.kind === 'aircraft') {
      const a = traffic.get(selected.callsign);
      if (!a) { selected = null; } else {
        entry(box, 'Callsign', a.callsign);
        entry(box, 'Type', a.type || 'unknown');
        entry(box, 'Altitude', `${Math.round(a.altitude)} ft`);
        entry(box, 'Ground speed', `${Math.round(a.speed)} kt`);
        entry(box, 'Heading', `${String(Math.round(a.heading) % 360).padStart(3, '0')}°`);
        entry(box, 'From own', fromOwn(a.lat, a.lon) || 'own aircraft not in the world');
      }
    } else if (selected && selected.kind === 'atc') {
      const c = controllers.find((k) => k.callsign === selected.callsign);
      if (!c) { selected = null; } else {
        entry(box, 'Controller', c.callsign);
        entry(box, 'Frequency', c.frequency.toFixed(3));
        entry(box, 'Visual range', `${c.range} NM`);
        if (c.lat !== null) entry(box, 'From own', fromOwn(c.lat, c.lon) || 'own aircraft not in the world');
      }
    }
    $('selection').hidden = !selected;
  }

  // ------------------------------------------------------------ side bar
  let historyShown = -1;
  let lastSnapshot = null;
  let centred = false;
  let following = true;
  let controllersKey = '';

  function cell(row, text) {
    const td = document.createElement('td');
    td.textContent = text;
    td.title = text;
    row.appendChild(td);
  }

  function markControllerRows() {
    for (const row of $('controllers').tBodies[0].rows) {
      row.classList.toggle('tuned', Boolean(tuned) && row.dataset.callsign === tuned.callsign);
      row.classList.toggle('chosen', isSelected('atc', row.dataset.callsign));
    }
  }

  function showControllers(s) {
    const key = JSON.stringify(s.controllers) + (s.own ? s.own[3] + ',' + s.own[4] : '');
    const com1 = s.com1;
    if (key !== controllersKey) {
      controllersKey = key;
      const previous = new Map(controllers.map((c) => [c.callsign, c]));
      controllers = s.controllers.map(([callsign, frequency, range, lat, lon]) => {
        const old = previous.get(callsign);
        const c = old && old.lat === lat && old.lon === lon ? old : { callsign, lat, lon, scale: 0 };
        if (c.frequency !== frequency) c.lines = [callsign + ' ' + frequency.toFixed(3)];
        c.frequency = frequency;
        c.range = range;
        c.distance = lat === null || !s.own ? Infinity : distanceNm(s.own[3], s.own[4], lat, lon);
        return c;
      });
      const listed = controllers.slice().sort((a, b) =>
        a.distance - b.distance || (a.callsign < b.callsign ? -1 : 1));
      const body = $('controllers').tBodies[0];
      body.replaceChildren(...listed.slice(0, LIST_ROWS).map((c) => {
        const row = document.createElement('tr');
        row.dataset.callsign = c.callsign;
        cell(row, c.callsign);
        cell(row, c.frequency.toFixed(3));
        cell(row, c.distance === Infinity ? '' : c.distance.toFixed(0) + ' NM');
        row.addEventListener('click', () => {
          select({ kind: 'atc', callsign: c.callsign });
          act('tune', c.callsign);
        });
        return row;
      }));
      $('controllers-more').textContent = listed.length > LIST_ROWS
        ? `the nearest ${LIST_ROWS} of ${listed.length}` : '';
    }
    // The tuned controller: the nearest on COM 1's frequency.
    let best = null;
    for (const c of controllers)
      if (Math.abs(c.frequency - com1) < 0.0005 && (!best || c.distance < best.distance)) best = c;
    tuned = best;
    markControllerRows();
  }

  // ------------------------------------------------------------ traffic list
  let sortKey = 'distance', sortUp = true;
  function showTrafficList() {
    const filter = $('filter').value.trim().toUpperCase();
    let list = byDistance;
    if (filter) list = list.filter((a) => a.callsign.toUpperCase().includes(filter) ||
                                          (a.type || '').toUpperCase().includes(filter));
    if (sortKey !== 'distance' || !sortUp) {
      const key = sortKey;
      const sign = sortUp ? 1 : -1;
      list = list.slice().sort((a, b) => {
        const x = key === 'type' ? a.type || '' : a[key], y = key === 'type' ? b.type || '' : b[key];
        return (x < y ? -1 : x > y ? 1 : 0) * sign || (a.callsign < b.callsign ? -1 : 1);
      });
    }
    const body = $('traffic').tBodies[0];
    body.replaceChildren(...list.slice(0, LIST_ROWS).map((a) => {
      const row = document.createElement('tr');
      row.dataset.callsign = a.callsign;
      if (isSelected('aircraft', a.callsign)) row.classList.add('chosen');
      cell(row, a.callsign);
      cell(row, a.type || '');
      cell(row, a.distance === Infinity ? '' : a.distance.toFixed(a.distance < 10 ? 1 : 0));
      cell(row, String(Math.round(a.altitude)));
      return row;
    }));
    $('traffic-count').textContent = `(${traffic.size})`;
    $('traffic-more').textContent = list.length > LIST_ROWS
      ? `${LIST_ROWS} of ${list.length} shown: filter to find the rest` : '';
  }
  $('traffic').tBodies[0].addEventListener('click', (event) => {
    const row = event.target.closest('tr');
    if (!row) return;
    const a = traffic.get(row.dataset.callsign);
    if (!a) return;
    select({ kind: 'aircraft', callsign: a.callsign });
    // Out of the view: the map goes to it (and stops following).
    const p = map.latLngToContainerPoint([a.lat, a.lon]);
    const size = map.getSize();
    if (p.x < 0 || p.y < 0 || p.x > size.x || p.y > size.y) {
      setFollowing(false);
      map.panTo([a.lat, a.lon], { animate: false });
    }
  });
  for (const th of $('traffic').tHead.rows[0].cells) {
    th.addEventListener('click', () => {
      if (sortKey === th.dataset.key) sortUp = !sortUp; else { sortKey = th.dataset.key; sortUp = true; }
      for (const other of th.parentNode.cells)
        other.setAttribute('aria-sort', other === th ? (sortUp ? 'ascending' : 'descending') : 'none');
      showTrafficList();
    });
  }
  $('filter').addEventListener('input', showTrafficList);

  // ------------------------------------------------------------ the plan
  let planKey = null;
  function showPlan(s) {
    const key = JSON.stringify(s.plan);
    if (key === planKey) return;
    planKey = key;
    plan = null;
    const text = $('plan');
    if (!s.plan) { text.textContent = ''; return; }
    const find = (code) => (code ? airportByCode.get(code) || null : null);
    const departure = find(s.plan.departure), destination = find(s.plan.destination);
    const alternate = find(s.plan.alternate);
    plan = { departure, destination, alternate, line: null, alternateLine: null };
    if (departure && destination) plan.line = greatCircle(departure, destination, 64);
    if (destination && alternate) plan.alternateLine = greatCircle(destination, alternate, 32);
    const named = (code, a) => (a && a.name ? `${code} (${a.name})` : code);
    const parts = [];
    if (s.plan.departure || s.plan.destination)
      parts.push(`Plan: ${named(s.plan.departure || '?', departure)} to ${named(s.plan.destination || '?', destination)}`);
    if (s.plan.alternate) parts.push(`alternate ${named(s.plan.alternate, alternate)}`);
    if (departure && destination)
      parts.push(`${Math.round(distanceNm(departure.lat, departure.lon, destination.lat, destination.lon))} NM`);
    text.textContent = parts.join(', ');
  }

  // ------------------------------------------------------------ conversations
  // [kind, partner, UTC seconds, text]; a tab per private partner.
  const KIND_NAMES = { r: 'radio', p: 'private', s: 'server', o: 'own', n: 'note' };
  let activeTab = '';
  const unread = new Map();  // partner: lines not read
  let lines = [];

  function tabButton(partner) {
    for (const b of $('tabs').children) if (b.dataset.partner === partner) return b;
    const b = document.createElement('button');
    b.type = 'button';
    b.setAttribute('role', 'tab');
    b.dataset.partner = partner;
    b.textContent = partner;
    b.setAttribute('aria-selected', 'false');
    $('tabs').appendChild(b);
    return b;
  }
  $('tabs').addEventListener('click', (event) => {
    const b = event.target.closest('button');
    if (b) openTab(b.dataset.partner);
  });

  function openTab(partner) {
    activeTab = partner;
    unread.delete(partner);
    for (const b of $('tabs').children) {
      b.setAttribute('aria-selected', String(b.dataset.partner === partner));
      b.classList.toggle('unread', unread.has(b.dataset.partner));
    }
    $('line').placeholder = partner ? `Private message to ${partner}`
                                    : 'Radio message or dot command (.msg, .atis, ...)';
    showLines(true);
  }

  function utc(seconds) {
    const d = new Date(seconds * 1000);
    return String(d.getUTCHours()).padStart(2, '0') + ':' + String(d.getUTCMinutes()).padStart(2, '0') + 'Z';
  }

  // The pane stays at its newest line unless the reader scrolled back.
  let sticky = true;
  $('messages').addEventListener('scroll', () => {
    const pane = $('messages');
    sticky = pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 4;
  });
  function showLines(toBottom) {
    const pane = $('messages');
    const atBottom = toBottom || sticky;
    const shown = activeTab ? lines.filter(([kind, partner]) => (kind === 'p' || kind === 'o') && partner === activeTab)
                            : lines;
    pane.replaceChildren(...shown.map(([kind, , seconds, text]) => {
      const div = document.createElement('div');
      div.className = 'line ' + (KIND_NAMES[kind] ? kind : 'n');
      div.dataset.kind = KIND_NAMES[kind] || 'note';
      const time = document.createElement('time');
      time.textContent = utc(seconds);
      time.dateTime = new Date(seconds * 1000).toISOString();
      div.append(time, document.createTextNode(text));
      return div;
    }));
    if (atBottom) pane.scrollTop = pane.scrollHeight;
  }

  function showHistory(s) {
    if (s.historyShown === historyShown) return;
    const fresh = historyShown < 0 ? 0 : Math.min(s.history.length, s.historyShown - historyShown);
    historyShown = s.historyShown;
    lines = s.history;
    lines.forEach(([kind, partner], i) => {
      if (kind !== 'p' || !partner) return;
      const b = tabButton(partner);
      if (i >= lines.length - fresh && partner !== activeTab) {
        unread.set(partner, (unread.get(partner) || 0) + 1);
        b.classList.add('unread');
      }
    });
    showLines(false);
  }

  // ------------------------------------------------------------ own aircraft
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
      map.setView([lat, lon], 9, { animate: false });
    } else if (following) {
      const p = map.latLngToContainerPoint([lat, lon]);
      const size = map.getSize();
      if (Math.hypot(p.x - size.x / 2, p.y - size.y / 2) > FOLLOW_SLACK) map.panTo([lat, lon]);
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
    byDistance = [...traffic.values()];
    for (const a of byDistance) a.distance = own ? distanceNm(own.lat, own.lon, a.lat, a.lon) : Infinity;
    byDistance.sort((a, b) => a.distance - b.distance);
    trafficRange = Number(s.trafficRange) || 0;
    const state = $('connection');
    state.textContent = s.connection;
    state.className = 'state ' + s.connection;
    $('server').textContent = s.server;
    $('metar').textContent = s.metar || 'none yet';
    showControllers(s);
    showPlan(s);
    showHistory(s);
    showTrafficList();
    showSelected();
  }

  // ------------------------------------------------------------ map controls
  function setFollowing(on) {
    following = on;
    followButton.setAttribute('aria-pressed', String(on));
    if (on && own) map.panTo([own.lat, own.lon]);
  }
  const followButton = document.createElement('button');
  followButton.id = 'follow';
  followButton.type = 'button';
  followButton.className = 'map-button';
  followButton.textContent = 'Follow';
  followButton.title = 'Keep the own aircraft in the middle of the map';
  followButton.setAttribute('aria-pressed', 'true');
  followButton.addEventListener('click', () => setFollowing(!following));
  const Follow = L.Control.extend({
    onAdd() {
      const box = L.DomUtil.create('div', 'leaflet-bar');
      box.appendChild(followButton);
      L.DomEvent.disableClickPropagation(box);
      return box;
    },
  });
  new Follow({ position: 'topleft' }).addTo(map);
  map.on('dragstart', () => setFollowing(false));

  // A scale bar in nautical miles, about 100 pixels long.
  const scaleBar = document.createElement('div');
  scaleBar.id = 'scalebar';
  const scaleText = document.createElement('span');
  const scaleLine = document.createElement('div');
  scaleBar.append(scaleText, scaleLine);
  const Scale = L.Control.extend({ onAdd() { return scaleBar; } });
  new Scale({ position: 'bottomleft' }).addTo(map);
  function showScale() {
    const v = view();
    const perNm = pixelsPerNm(v, map.getCenter().lat);
    const nm = 100 / perNm;
    const step = Math.pow(10, Math.floor(Math.log10(nm)));
    const nice = [1, 2, 5, 10].map((k) => k * step).filter((k) => k <= nm).pop() || step;
    scaleText.textContent = `${nice >= 1 ? nice : nice.toPrecision(1)} NM`;
    scaleLine.style.width = Math.round(nice * perNm) + 'px';
  }
  map.on('zoomend moveend', showScale);
  showScale();

  // The side bar: folded away on narrow windows until asked for.
  const narrow = window.matchMedia('(max-width: 760px)');
  function setSide(open) {
    document.body.classList.toggle('side-hidden', !open);
    $('fold').setAttribute('aria-expanded', String(open));
    map.invalidateSize({ pan: false });
    fitCanvas();
  }
  setSide(!narrow.matches);
  narrow.addEventListener('change', () => setSide(!narrow.matches));
  $('fold').addEventListener('click', () => setSide(document.body.classList.contains('side-hidden')));

  // Dark or light, as the browser prefers, also when that changes.
  window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
    readTheme();
    makeSymbols();
    styleLand();
  });

  // ------------------------------------------------------------ the plug-in
  function act(what, body) {
    return fetch(what, { method: 'POST', headers: { 'X-CorvaLink-Token': token,
                                                    'Content-Type': 'text/plain;charset=utf-8' },
                         body: body || '' });
  }

  $('sendform').addEventListener('submit', (event) => {
    event.preventDefault();
    const typed = $('line').value;
    if (!typed) return;
    // In a private tab plain text goes to that partner; a dot command as typed.
    const line = activeTab && typed[0] !== '.' ? `.msg ${activeTab} ${typed}` : typed;
    act('send', line).then((r) => { if (r.ok) $('line').value = ''; });
  });
  $('fileplan').addEventListener('click', () => act('plan'));

  function stopped(why, kind) {
    document.body.classList.add('stale');
    const state = $('connection');
    state.textContent = why;
    state.className = 'state ' + kind;
  }

  // The stream of snapshots. The browser tries again by itself after a lost
  // connection; a refused stream (all taken, 503) it gives up, so this page
  // asks again later. Only a refused token means the map stopped for good: a
  // started map has a new address.
  let events = null;
  let retryMs = 1000;
  function listen() {
    events = new EventSource('events');
    events.onopen = () => { retryMs = 1000; };
    events.onmessage = (event) => show(JSON.parse(event.data));
    events.onerror = () => {
      if (events.readyState !== EventSource.CLOSED) {
        stopped('no contact with the plug-in', 'lost');
        return;
      }
      events = null;
      fetch('state', { cache: 'no-store' })
        .then((r) => {
          if (r.status === 403) {
            stopped('map stopped: open its new address from CorvaLink', 'stopped');
            return;
          }
          stopped('waiting for a free event stream', 'waiting');
          later();
        })
        .catch(() => {
          stopped('no contact with the plug-in', 'lost');
          later();
        });
    };
  }
  function later() {
    setTimeout(listen, retryMs);
    retryMs = Math.min(retryMs * 2, 10000);
  }
  listen();

  // For the tests and the curious: what the last frame drew.
  window.corvaMap = {
    map,
    frames: () => frameNumber,
    drawMilliseconds: () => drawSeconds * 1000,
    snapshot: () => lastSnapshot,
    selected: () => selected,
    lastClick: () => lastClick,
    following: () => following,
    labels: () => labels.map((l) => ({ text: l.lines.join(' / '), x: l.x, y: l.y, w: l.w, h: l.h })),
    airports: () => drawnAirports.length,
    drawn: () => [...traffic.values(), ...(own ? [own] : [])]
      .filter((a) => a.drawn === frameNumber)
      .map((a) => ({ callsign: a.callsign, kind: a.kind, x: a.x, y: a.y, labelled: a.labelled })),
  };
})();
