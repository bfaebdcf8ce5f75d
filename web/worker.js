// A worker of the design page: its own instance of the engine, which computes the figures of
// its share of a tolerance run's samples and sends them to the worker that writes the answer
// (through a port of its own to each other worker), or is that worker: it puts the shares
// together and writes the answer from them, so that the page's thread gets one message an
// edit. It also answers a query whole (the nominal circuit, a search). With an answer's
// picture go the changes that draw it over the one the page shows.
"use strict";
importScripts("nkweb.js");

// How a picture shown on the page becomes the next one, worked out here so that the page's
// thread only applies it. The SVG writer puts each element on a line of its own, the line
// beginning with its start tag (a label's hover text inside it). A picture's lines, and for
// each line the place of its leading element among the picture's elements in document order
// (`at`, one more at the end: the count of elements); each line's shape is found when asked
// for (shapeOf).
const MARK = /\n|<[a-zA-Z]/g;
function svgLines(svg) {
  const lines = svg.split("\n");
  const at = [0];
  let count = 0;
  for (let m = MARK.exec(svg); m !== null; m = MARK.exec(svg)) {
    if (m[0] === "\n") at.push(count);
    else ++count;
  }
  at.push(count);
  return { lines, at, shapes: [] };
}

// A line's shape: its leading element, whether the line holds all of it, and how many
// elements begin on it.
function shapeOf(picture, k) {
  if (picture.shapes[k]) return picture.shapes[k];
  const line = picture.lines[k];
  const tags = picture.at[k + 1] - picture.at[k];
  const m = tags > 0 ? /<([a-zA-Z][\w:-]*)/.exec(line) : null;
  const name = m ? m[1] : null;
  const end = line.trimEnd();
  const whole = name !== null && ((tags === 1 && end.endsWith("/>")) || end.endsWith(`</${name}>`));
  return (picture.shapes[k] = { name, whole, tags });
}

// Two lines alike: the same element with the same shape (its values may differ).
const alike = (a, b) => a.name !== null && a.name === b.name && a.tags === b.tags && a.whole === b.whole;

// A line that is one empty element (`<rect x="1" y="2"/>`, the histograms' bars, the curves'
// points): its attributes in order, their values as written; null for any other line, or with
// a name of a namespace, or a reference to a character other than the five the writer escapes.
const EMPTY_ELEMENT = /^<[a-zA-Z][\w-]*(\s+[\w-]+="[^"]*")*\s*\/>\s*$/;
const ATTRIBUTE = /\s([\w-]+)="([^"]*)"/g;
function emptyElement(line) {
  if (!EMPTY_ELEMENT.test(line)) return null;
  const attributes = [];
  for (const m of line.matchAll(ATTRIBUTE)) {
    if (/&(?!(amp|lt|gt|quot|apos);)/.test(m[2])) return null;
    attributes.push([m[1], m[2]]);
  }
  return attributes;
}
const XML_ESCAPES = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };
function unescapeXml(v) { return v.includes("&") ? v.replace(/&(amp|lt|gt|quot|apos);/g, (_, e) => XML_ESCAPES[e]) : v; }

// The changes that draw the picture `svg` over `base`, the one shown: the lines alike from the
// start and from the end are changed where they differ, and those between, elements of one
// parent, are put in place of the old ones. Elements are named by their place in the shown
// picture's document order (the root 0); `count`, the number of its elements, lets the page
// check that it shows that picture. Null for pictures that do not go together so.
function changes(base, svg) {
  const old = svgLines(base), now = svgLines(svg);
  const n = old.lines.length, m = now.lines.length;
  const fits = (k, l) => old.lines[k] === now.lines[l] || alike(shapeOf(old, k), shapeOf(now, l));
  let p = 0;
  while (p < n && p < m && fits(p, p)) ++p;
  let s = 0;
  while (s < n - p && s < m - p && fits(n - 1 - s, m - 1 - s)) ++s;
  const middle = [];  // the old lines' elements taken out
  for (let k = p; k < n - s; ++k) {
    if (!shapeOf(old, k).whole) return null;
    middle.push(old.at[k]);
  }
  for (let k = p; k < m - s; ++k) if (!shapeOf(now, k).whole) return null;
  // Lines only added go between two whole elements (the page checks they have one parent).
  let between = null;
  if (!middle.length && m - s > p) {
    if (!(p > 0 && shapeOf(old, p - 1).whole && s > 0)) return null;
    between = [old.at[p - 1], old.at[n - s]];
  }
  const changed = [];  // [the old line's element, the new line closed, whether whole]: parsed by the page
  const retouched = [];  // [the old line's element, the attributes that changed, values unescaped]
  const change = (k, l) => {
    const was = old.lines[k], line = now.lines[l], shape = shapeOf(now, l);
    const before = emptyElement(was), after = emptyElement(line);
    if (before && after && before.length === after.length && before.every(([name], i) => name === after[i][0]))
      retouched.push([old.at[k], after.filter(([, value], i) => value !== before[i][1]).map(([a, v]) => [a, unescapeXml(v)])]);
    else changed.push([old.at[k], shape.whole ? line : line + `</${shape.name}>`, shape.whole]);
  };
  for (let k = 0; k < p; ++k) if (old.lines[k] !== now.lines[k]) change(k, k);
  for (let k = 1; k <= s; ++k) if (old.lines[n - k] !== now.lines[m - k]) change(n - k, m - k);
  return { count: old.at[n], middle, between, changed, retouched, added: now.lines.slice(p, m - s) };
}

// An answer's text sent to the page, and then, when the page shows a picture (`base`), the changes
// that draw the answer's over it: the page reads the text meanwhile.
function send(message, base) {
  postMessage(message);
  if (base === undefined || base === null) return;
  const svg = message.text ? JSON.parse(message.text).svg : null;
  postMessage({ id: message.id, drawing: true, changes: svg && svg !== base ? changes(base, svg) : null });
}

createNkModule().then((engine) => {
  const peers = [];
  let me = -1;
  // The runs this worker writes, by id: the shares come in from the others in any order, and
  // before or after the page's message that says how many to wait for.
  const runs = new Map();
  const run = (id) => runs.get(id) || runs.set(id, { shares: [] }).get(id);
  const arrived = (id, share) => {
    run(id).shares.push(share);
    write(id);
  };
  // The answer from the shares put together in one table (row f of sample i at f * samples + i),
  // the same text as answer() alone gives; whatever cannot be spread is answered alone.
  const write = (id) => {
    const r = runs.get(id);
    if (r.query === undefined || r.shares.length < r.parts) return;
    runs.delete(id);
    const all = r.shares.filter((s) => s.samples > 0);
    const N = all.length ? all[0].samples : 0, per = all.length ? all[0].per_sample : 0;
    const covered = all.reduce((n, s) => n + (s.end - s.begin), 0);
    const whole = all.length === r.parts && N > 0 && covered === N &&
      all.every((s) => s.samples === N && s.figures.length === per * (s.end - s.begin));
    let text;
    if (whole) {
      const table = new Float32Array(per * N);
      for (const s of all) {
        const n = s.end - s.begin;
        for (let f = 0; f < per; ++f) table.set(s.figures.subarray(f * n, (f + 1) * n), f * N + s.begin);
      }
      text = engine.answer_with_figures(r.query, r.files, table);
    } else {
      text = engine.answer(r.query, r.files);
    }
    send({ id, text, shares: r.shares.map((s) => ({ worker: s.worker, begin: s.begin, end: s.end, ms: s.ms })) }, r.base);
  };
  const onShare = (e) => arrived(e.data.id, e.data);
  onmessage = (e) => {
    const d = e.data;
    if (d.me !== undefined) {  // this worker's place among the page's and a port to each other one
      me = d.me;
      d.peers.forEach((k, i) => {
        peers[k] = e.ports[i];
        peers[k].onmessage = onShare;
      });
      return;
    }
    const { id, query } = d;
    if (d.answer) {
      send({ id, text: engine.answer(query, d.files) }, d.base);
      return;
    }
    if (d.write) {
      Object.assign(run(id), { query, files: d.files, parts: d.parts, base: d.base });
      write(id);
      return;
    }
    if (d.lost) {  // a worker that had a share is gone
      arrived(id, { samples: 0 });
      return;
    }
    const t0 = performance.now();
    const r = engine.tolerance_figures(query, d.from, d.to, d.of);
    const share = { id, worker: me, samples: r.samples, begin: r.begin, end: r.end, per_sample: r.per_sample,
      figures: r.figures, ms: performance.now() - t0 };
    if (d.writer === me) arrived(id, share);
    else peers[d.writer].postMessage(share, [r.figures.buffer]);
  };
  postMessage({ ready: true });
}, () => postMessage({ failed: true }));
