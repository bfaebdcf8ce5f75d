// A worker of the design page: its own instance of the engine, which computes the figures of
// its share of a tolerance run's samples and sends them to the worker that writes the answer
// (through a port of its own to each other worker), or is that worker: it puts the shares
// together and writes the answer from them, so that the page's thread gets one message an
// edit. It also answers a query whole (the nominal circuit, a search).
"use strict";
importScripts("nkweb.js");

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
    postMessage({ id, text, shares: r.shares.map((s) => ({ worker: s.worker, begin: s.begin, end: s.end, ms: s.ms })) });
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
      postMessage({ id, text: engine.answer(query, d.files) });
      return;
    }
    if (d.write) {
      Object.assign(run(id), { query, files: d.files, parts: d.parts });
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
