"""The tolerance run and sweeps of nk204 on a Dask cluster (distributed.Client).

The samples of a tolerance run are drawn by a counter-based generator: sample s of a seed is
the same wherever and in whatever company it is evaluated. A run is therefore split into ranges
of sample indices, each counted on a worker in two rounds whose counts add up (the engine's
parts/tolerance_counts.h): the first round's sums give the second its bins, the sums of both
give the report: the same yield, percentiles, worst sample and histograms as one ``nkdesign``
run with the same seed, bit for bit, for any partitioning, with a few MB of counts a range
whatever the samples. The counts are added up on the workers, pairwise; the client receives
the two sums. A small run (at most 2^21 samples) is evaluated once into a figure table gathered
on the client (at most 100 MB) instead, which gives the same figures. A sweep is split into
ranges of its points the same way.
"""
from __future__ import annotations

import numpy as np

from . import _engine
from . import _accepted, _choice_args, _columns, _tolerance_args, _REQUIRED, QUANTITIES, Error
import json as _json

__all__ = ["tolerance", "sweep", "ranges"]


def ranges(n, parts):
    """[begin, end) index ranges that split 0 ... n - 1 into `parts` nearly equal pieces."""
    parts = max(1, min(int(parts), n))
    return [(n * k // parts, n * (k + 1) // parts) for k in range(parts)]


def _partitions(client, partitions):
    if partitions:
        return partitions
    workers = client.scheduler_info().get("workers", {})
    return max(1, 4 * sum(w.get("nthreads", 1) for w in workers.values()))


def _evaluate(plan, begin, end, jobs):
    return _engine.evaluate_samples(plan, begin, end, jobs)


def _first(plan, begin, end, jobs):
    return _engine.first_counts(plan, begin, end, jobs)


def _second(plan, first, begin, end, jobs):
    return _engine.second_counts(plan, first, begin, end, jobs)


def _add(a, b):
    return _engine.add_counts(a, b)


def _sum(client, futures):
    """The sum of the counts of `futures`, added pairwise on the workers (a future)."""
    while len(futures) > 1:
        pairs = [client.submit(_add, a, b, pure=False) for a, b in zip(futures[0::2], futures[1::2])]
        futures = pairs + futures[len(pairs) * 2:]
    return futures[0]


def tolerance(client, design, C=0.02, L=0.05, Q=0.2, *, samples=None, seed=None, distribution="uniform",
              vswr_max=None, series=None, series_c=None, series_l=None, best=False, partitions=None, jobs=1):
    """nk204.tolerance on the workers of `client`: the samples in `partitions` ranges (default
    four per worker thread), each counted by one task a round on `jobs` threads, the counts
    added up on the workers and the report made here from their sums (up to 2^21 samples: from
    the gathered figure table, 48 bytes a sample). Returns the same dict as nk204.tolerance and
    ``nkdesign --tolerance``."""
    args = _accepted(design)._args + _tolerance_args(C, L, Q, samples, seed, distribution, vswr_max, series,
                                                     series_c, series_l, best, None)

    def runner(plan, n):
        # A key of its own: a plan scattered by an earlier run (the same bytes) may be on its way out.
        [plan_future] = client.scatter([plan], broadcast=True, hash=False)
        pieces = ranges(n, _partitions(client, partitions))
        if n > _engine.stored_limit:
            first = _sum(client, [client.submit(_first, plan_future, b, e, jobs, pure=False) for b, e in pieces])
            second = _sum(client, [client.submit(_second, plan_future, first, b, e, jobs, pure=False)
                                   for b, e in pieces])
            return tuple(client.gather([first, second]))
        futures = [client.submit(_evaluate, plan_future, b, e, jobs, pure=False) for b, e in pieces]
        # The pieces fetched a few at a time (from several workers at once), each put into its
        # columns and let go: the table is held once, with a few pieces beside it.
        table = np.empty((_engine.figure_table_rows, n), dtype=np.float32)
        batch = max(1, len(client.scheduler_info().get("workers", {})))
        for first in range(0, len(pieces), batch):
            for (b, e), piece in zip(pieces[first:first + batch], client.gather(futures[first:first + batch])):
                table[:, b:e] = piece
            futures[first:first + batch] = [None] * len(futures[first:first + batch])
        return table

    text, warnings = _engine.tolerance(args, runner)
    if text is None:
        raise Error("; ".join(warnings))
    return _json.loads(text)


def _design_piece(columns, choices):
    return _engine.design_many(columns, choices, 1)


def sweep(client, *, order=2, c1="free", method=None, requirements=None, partitions=None, **arrays):
    """nk204.design_many on the workers of `client`: the broadcast data sets split into
    `partitions` ranges of their points (default four per worker thread), the rows gathered in
    order. The same array as design_many, bit for bit."""
    for name in _REQUIRED:
        if arrays.get(name) is None:
            raise TypeError(f"sweep() needs {name}=")
    columns, shape = _columns(arrays)
    choices = _choice_args(order, c1, method, requirements)
    n = columns[0].size
    futures = [client.submit(_design_piece, [c[b:e] for c in columns], choices, pure=False)
               for b, e in ranges(n, _partitions(client, partitions))]
    if not futures:
        return _engine.design_many(columns, choices, 1).reshape(shape)
    return np.concatenate(client.gather(futures)).reshape(shape)
