// A worker of the design page: its own instance of the engine, which computes the figures of
// its share of a tolerance run's samples for the page (which puts the shares together), and
// how long that took; or, for a large run, the answer from the figures put together, so that
// the page's own thread stays free.
"use strict";
importScripts("nkweb.js");

createNkModule().then((engine) => {
  onmessage = (e) => {
    const { id, query } = e.data;
    if (e.data.answer) {
      const { files, figures } = e.data;
      postMessage({ id, text: figures.length ? engine.answer_with_figures(query, files, figures) : engine.answer(query, files) });
      return;
    }
    const { from, to, of } = e.data;
    const t0 = performance.now();
    const r = engine.tolerance_figures(query, from, to, of);
    postMessage({ id, query, samples: r.samples, begin: r.begin, end: r.end, per_sample: r.per_sample,
      figures: r.figures, ms: performance.now() - t0 }, [r.figures.buffer]);
  };
  postMessage({ ready: true });
}, () => postMessage({ failed: true }));
