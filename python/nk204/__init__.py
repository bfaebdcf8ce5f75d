"""The output matching filter of a radio-frequency generator, designed by the nk204 engine.

A lossy LC ladder transforms the load resistance RH into the required input resistance RT at
the design frequency F1 and keeps the harmonics from the load. This package is the engine of
``nkdesign`` for Python: every call takes the quantities as nkdesign's options do and gives the
same values as ``nkdesign --format json``, bit for bit; an input nkdesign refuses raises
:class:`Error` with nkdesign's message.

Units are base SI units throughout: hertz, ohm, henry, farad, siemens; angular frequencies in
rad/s; angles in radians. A quantity may also be given as nkdesign's text with an SI prefix
("14M", "100p", "4.7u").

Entry points:

- :func:`design` one data set -> :class:`Design`
- :func:`design_many` arrays of data sets (broadcast) -> one structured numpy array, on every core
- :func:`response`, :func:`to_network` the designed ladder over frequencies (numpy, scikit-rf)
- :func:`standard`, :func:`tolerance` standard values and the Monte Carlo yield
- :mod:`nk204.dask` the tolerance run and sweeps on a Dask cluster
"""
from __future__ import annotations

import decimal
import json as _json
import numbers

import numpy as np

from . import _engine

__all__ = [
    "Error", "Design", "design", "design_many", "response", "to_network", "standard", "tolerance",
    "search", "ACCEPTED", "INFEASIBLE", "ERROR", "QUANTITIES",
]

#: Raised for what nkdesign refuses: a bad option value (the message names the option, as
#: ``nkdesign`` does: ``--q: "x" is not a number ...``) or a data set in error
#: (``Q = -5 is not above 0``). A subclass of ValueError.
Error = _engine.Error

#: The values of the ``status`` field of :func:`design_many`.
ACCEPTED, INFEASIBLE, ERROR = 0, 1, 2

#: The fifteen quantities of a data set: keyword, the name the program prints, the unit.
QUANTITIES = (
    ("f1", "F1", "Hz", "design frequency"),
    ("q", "Q", "", "quality factor of the inductors"),
    ("c1d", "C1D", "F", "given first capacitor"),
    ("rt", "RT", "ohm", "required input resistance"),
    ("rh", "RH", "ohm", "load resistance"),
    ("ki2d", "KI2D", "", "allowed second-harmonic current transfer MKI(2 F1)"),
    ("a", "A", "", "link coefficient of the first link (shown, never computed with)"),
    ("b", "B", "", "link coefficient of the second link (variant 3)"),
    ("yg", "YG", "S", "generator output admittance, complex"),
    ("l1", "L1", "H", "parasitic inductance in series with C1"),
    ("l3", "L3", "H", "parasitic inductance in series with C3"),
    ("l5", "L5", "H", "parasitic inductance in series with C5"),
    ("c2", "C2", "F", "parasitic capacitance across L2"),
    ("c4", "C4", "F", "parasitic capacitance across L4"),
    ("c6", "C6", "F", "parasitic capacitance across L6"),
)
_REQUIRED = ("f1", "q", "c1d", "rt", "rh", "ki2d", "b")


def _text(value):
    """A Python value as nkdesign's option text: a float as its shortest decimal (the text
    that reads back to the same double), a complex as RE,IM, a sequence as A:B:C, a dict as
    K=V,K=V, a text as it is."""
    if isinstance(value, str):
        return value
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("a flag takes True or False, not a value")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    if isinstance(value, numbers.Complex):
        return f"{float(value.real)!r},{float(value.imag)!r}"
    if isinstance(value, dict):
        return ",".join(f"{k}={_text(v)}" for k, v in value.items())
    if isinstance(value, (tuple, list)):
        return ":".join(_text(v) for v in value)
    raise TypeError(f"{value!r} is not a number, a text, a sequence or a dict")


def _options(**named):
    """nkdesign's command line of keyword options: name -> --name (_ as -), None left out,
    True a flag, False none."""
    args = []
    for name, value in named.items():
        if value is None or value is False:
            continue
        args.append("--" + name.replace("_", "-"))
        if value is not True:
            args.append(_text(value))
    return args


def _percent(fraction):
    """A tolerance fraction (0.02) as nkdesign's percent text ("2"), shifted in decimal so
    that nkdesign reads the value the fraction was written as."""
    if isinstance(fraction, str):
        return fraction.rstrip("%")
    d = decimal.Decimal(repr(float(fraction))).scaleb(2).normalize()
    return format(d, "f")


class Design:
    """One design, with the members of nkdesign's JSON line.

    Floats are the engine's single-precision values as Python floats (exactly); the tables
    are numpy structured arrays of the engine's types (float32, complex64).

    Attributes:
        data: the fifteen quantities by the program's names (F1 Hz, Q, C1D F, RT ohm, RH ohm,
            KI2D, A, B, YG S complex, L1 L3 L5 H, C2 C4 C6 F).
        status: "accepted" or "infeasible" (every variant tried, or a quantity not defined).
        order: 2 or 3; variant: the accepted variant (0 second order, 1 to 4), else None.
        path: the computations taken: "free" (C1 free), "kept" (C1 kept at C1D), "third".
        checks: the checks at 2 F1 in order: {"variant", "MKI"} or {"variant", "fault"}.
        reason: None when accepted, {"kind": "ki2", "MKI"} or {"kind": "fault", "quantity"}.
        W1 (rad/s), R0 (ohm/H: the loss per henry W1/Q), SD, RH2S (ohm), L2S (H): the values
            of the second-order computations, None when not computed.
        elements: the circuit, generator to load: C1 L1 L2 RL2 C2 C3 L3 L4 RL4 C4 C5 L5 L6 RL6 C6
            (F, H, ohm; 0 where unused); None unless accepted.
        KPD: the efficiency at F1 (the share of the active power that reaches RH past the
            arms; the losses of the shunt branches are not in it).
        table: the eighteen rows at 0.6 ... 1.5 F1 and 2 ... 9 F1, fields F (Hz), ZO1 (ohm,
            input impedance), MKI (current transfer |KI|), FAZA (rad).
        input: the input at F1 against RT: gamma (complex), return_loss_dB (dB), VSWR.
        at_W1: the input impedance ZO1 at F1, ohm (complex64), as the engine evaluated it.
        grid: with grid=, the rows F (Hz), ZO1 (ohm), MKI, MKI_dB, return_loss_dB, VSWR, FAZA.
        warnings: nkdesign's warnings of this design (texts).
        verdict: the verdict against the requirements when the engine gives one, else None.
        json: nkdesign's JSON line of this design, byte for byte.
    """

    def __init__(self, values, args):
        self._args = list(args)
        self.grid = None
        for key, value in values.items():
            setattr(self, key, value)
        self._parsed = None

    @property
    def accepted(self):
        """True when the engine accepted the design (MKI(2 F1) within KI2D)."""
        return self.status == "accepted"

    def _line(self):
        if self._parsed is None:
            self._parsed = _json.loads(self.json)
        return self._parsed

    @property
    def verdict(self):
        """The verdict against the requirements (requirements=) as nkdesign's JSON gives it, or None."""
        return self._line().get("verdict")

    @property
    def stress(self):
        """With power=: the RMS stress at that power into RH, as nkdesign's JSON gives it."""
        return self._line().get("stress")

    def to_dict(self):
        """The design in the form of nkdesign's JSON line (without "index"): lists for the
        tables, [re, im] for complex values, None for null. Floats are the engine's values; the
        verdict and the stress are the line's."""
        def pair(z):
            return [float(z.real), float(z.imag)]

        data = dict(self.data)
        data["YG"] = pair(data["YG"])
        out = {"data": data, "status": self.status, "order": self.order, "variant": self.variant,
               "path": list(self.path), "checks": [dict(c) for c in self.checks], "reason": self.reason,
               "W1": self.W1, "R0": self.R0, "SD": self.SD, "RH2S": self.RH2S, "L2S": self.L2S,
               "elements": self.elements, "KPD": self.KPD, "table": None, "input": None}
        if self.accepted:
            out["table"] = [{"F": float(r["F"]), "ZO1": pair(r["ZO1"]), "MKI": float(r["MKI"]),
                             "FAZA": float(r["FAZA"])} for r in self.table]
            out["input"] = {"gamma": pair(self.input["gamma"]), "return_loss_dB": self.input["return_loss_dB"],
                            "VSWR": self.input["VSWR"], "S21": pair(self.input["S21"]),
                            "insertion_loss_dB": self.input["insertion_loss_dB"]}
        if self.grid is not None:
            out["grid"] = [{"F": float(r["F"]), "ZO1": pair(r["ZO1"]), "MKI": float(r["MKI"]),
                            "MKI_dB": float(r["MKI_dB"]), "return_loss_dB": float(r["return_loss_dB"]),
                            "VSWR": float(r["VSWR"]), "FAZA": float(r["FAZA"])} for r in self.grid]
        out["warnings"] = list(self.warnings)
        # In the line's order; what the module holds only as the line's (the verdict, the
        # stress, the parts, what a check says beyond its variant and MKI) from there.
        line = self._line()
        if isinstance(line.get("checks"), list) and len(line["checks"]) == len(out["checks"]):
            out["checks"] = [{k: mine.get(k, v) for k, v in theirs.items()}
                             for mine, theirs in zip(out["checks"], line["checks"])]
        return {key: out[key] if key in out else value for key, value in line.items() if key != "index"}

    def __repr__(self):
        if not self.accepted:
            return f"<nk204.Design infeasible, order {self.order}, reason {self.reason}>"
        used = {k: v for k, v in self.elements.items() if v != 0}
        return f"<nk204.Design accepted, order {self.order} variant {self.variant}, KPD {self.KPD:.4g}, {used}>"


def _design_args(quantities, order, c1, method, requirements, extra):
    for name in _REQUIRED:
        if quantities.get(name) is None:
            raise TypeError(f"design() needs {name}= (the quantities {', '.join(_REQUIRED)} have no default)")
    args = _options(**quantities)
    args += _options(order=order, c1=c1, method=method)
    if requirements:
        args += _options(**requirements)
    args += _options(**extra)
    return args


def design(*, f1=None, q=None, c1d=None, rt=None, rh=None, ki2d=None, b=None, a=None, yg=None,
           l1=None, l3=None, l5=None, c2=None, c4=None, c6=None,
           order=2, c1="free", method=None, requirements=None, grid=None, power=None, **options):
    """Designs the ladder of one data set, as ``nkdesign --format json`` does.

    Quantities (a number in base SI units, or nkdesign's text such as "14M"):
        f1: design frequency F1, Hz.
        q: quality factor Q of the inductors (every inductor L has the loss R0 L, R0 = 2 pi F1 / Q).
        c1d: given first capacitor C1D, F.
        rt: required input resistance RT, ohm.
        rh: load resistance RH, ohm.
        ki2d: allowed second-harmonic current transfer KI2D, MKI(2 F1) <= KI2D (a ratio).
        b: link coefficient B of the second link (variant 3), a ratio.
        a: link coefficient A of the first link (shown, never computed with); default 0.
        yg: generator output admittance YG, S, complex; default 0.
        l1, l3, l5: parasitic inductances L1, L3, L5 in series with C1, C3, C5, H; default 0.
        c2, c4, c6: parasitic capacitances C2, C4, C6 across L2, L4, L6, F; default 0.

    Choices:
        order: 2 (the second order, going on to the third when it must) or 3.
        c1: "free" (C1 chosen freely) or "fixed" (kept at C1D).
        method: the design method, passed to nkdesign's --method when the engine has it.
        requirements: the requirements, a dict of nkdesign's options passed straight through
            (e.g. {"harmonics": "40dB", "vswr_max": 1.5, "band": (7e6, 7.3e6)}).
        grid: (start, stop, n): the response at n log-spaced points, start ... stop times F1.
        power: the output power into RH, W: the stress on the elements (Design.stress).
        **options: any other option of ``nkdesign --help`` (name without --, _ for -).

    Returns a :class:`Design` (accepted or infeasible). Raises :class:`Error` with nkdesign's
    message for a value nkdesign refuses, TypeError without a required quantity.
    """
    quantities = dict(f1=f1, q=q, c1d=c1d, rt=rt, rh=rh, ki2d=ki2d, b=b, a=a, yg=yg,
                      l1=l1, l3=l3, l5=l5, c2=c2, c4=c4, c6=c6)
    args = _design_args(quantities, order, c1, method, requirements, dict(grid=grid, power=power, **options))
    return Design(_engine.design(args), args)


def _choice_args(order, c1, method, requirements):
    args = _options(order=order, c1=c1, method=method)
    if requirements:
        args += _options(**requirements)
    return args


def design_many(*, order=2, c1="free", method=None, requirements=None, jobs=None, **arrays):
    """Designs every data set of arrays of quantities at once, on every core (the GIL released).

    The quantities are the keywords of :func:`design` (f1 Hz, q, c1d F, rt ohm, rh ohm, ki2d,
    b, a, yg S complex, l1 l3 l5 H, c2 c4 c6 F), each a number or an array; they are
    broadcast together as numpy does. order, c1, method and requirements are as for :func:`design`,
    the same for every data set; jobs: threads (default one per core).

    Returns one structured array of the broadcast shape with the fields:
        status: ACCEPTED (0), INFEASIBLE (1) or ERROR (2: a data set nkdesign refuses; design()
            of it gives the message);
        order, variant (-1 unless accepted);
        meets: 1 when the design meets the requirements (nkdesign's verdict: KI2D, the
            match at F1 and those of requirements=), else 0;
        C1 L1 L2 RL2 C2 C3 L3 L4 RL4 C4 C5 L5 L6 RL6 C6: the circuit (F, H, ohm), float32;
        KPD; W1 (rad/s); R0 (ohm/H); MKI2: MKI(2 F1) of the accepted circuit (or the last
            one computed when infeasible);
        ZO1: the input impedance at F1, ohm, complex64; return_loss_dB (dB) and VSWR against RT.
    Each row has the values design() gives for the same quantities, bit for bit.
    """
    unknown = set(arrays) - {name for name, *_ in QUANTITIES}
    if unknown:
        raise TypeError(f"design_many() got unknown quantities: {', '.join(sorted(unknown))}")
    for name in _REQUIRED:
        if arrays.get(name) is None:
            raise TypeError(f"design_many() needs {name}=")
    columns, shape = _columns(arrays)
    result = _engine.design_many(columns, _choice_args(order, c1, method, requirements), jobs or 0)
    return result.reshape(shape)


def _columns(arrays):
    """The sixteen float64 columns of the data sets (YG as its real and imaginary parts),
    broadcast and flattened, and their shape."""
    values = []
    for name, *_ in QUANTITIES:
        v = arrays.get(name)
        if v is None:
            v = 0.0
        if name == "yg":
            v = np.asarray(v, dtype=complex)
            values += [v.real, v.imag]
        else:
            values.append(np.asarray(v, dtype=float))
    broadcast = np.broadcast_arrays(*values)
    shape = broadcast[0].shape
    return [np.ascontiguousarray(c, dtype=np.float64).ravel() for c in broadcast], shape


def _accepted(d):
    if not isinstance(d, Design):
        raise TypeError("a Design from nk204.design() is expected")
    return d


def response(design, f):
    """The designed ladder at the frequencies f (Hz, a number or an array).

    The engine evaluates it at W = f * 2 pi (the program's 2 pi, 6.28318, as W1 is formed from
    F1), so that f = F1 gives the design's own input and f = 2 F1 its check. Returns a
    structured array of f's shape with the fields f (Hz), ZO1 (ohm, input impedance,
    complex64), KI (current transfer coefficient, complex64), MKI (|KI|), FAZA (rad),
    return_loss_dB (dB) and VSWR against RT (float64). Raises Error for an infeasible design.
    """
    f = np.asarray(f, dtype=float)
    return _engine.response(_accepted(design)._args, f.ravel()).reshape(f.shape)


def to_network(design, f, z0=None):
    """The designed ladder as a scikit-rf Network at the frequencies f (Hz): port 1 is node 1
    without the generator's YG, port 2 the load end without RH, the S-parameters those of
    ``nkdesign --touchstone``. The references are RT at port 1 and RH at port 2, or z0 (ohm)
    at both. Needs scikit-rf (tested with 0.15.4)."""
    try:
        import skrf
    except ImportError as missing:
        raise ImportError("nk204.to_network needs scikit-rf: install python3-scikit-rf (Debian) "
                          "or scikit-rf (pip)") from missing
    d = _accepted(design)
    f = np.asarray(f, dtype=float).ravel()
    s = _engine.s_parameters(d._args, f, None if z0 is None else float(z0))
    z = np.array([float(np.float32(d.data["RT"])), float(np.float32(d.data["RH"]))]) if z0 is None else float(z0)
    frequency = skrf.Frequency.from_f(f, unit="hz")
    return skrf.Network(frequency=frequency, s=s, z0=z, name="nk204 design")


def _parts_args(series, series_c, series_l, best):
    return _options(series=series, series_c=series_c, series_l=series_l, best=best)


def standard(design, series=None, best=False, *, series_c=None, series_l=None):
    """The design built from standard values (nkdesign --series/--best), as the dict of
    nkdesign's JSON "standard" object: series_c, series_l, elements (F, H, ohm), VSWR,
    return_loss_dB (dB), KPD, MKI2, meets_KI2D, best (and the combinations tried), S21 at F1
    (RT at port 1, RH at port 2) and insertion_loss_dB.

    series: "E6", "E12", "E24", "E48", "E96", "E192" or "none" for C and L; series_c,
    series_l: for the capacitors or the inductors alone. best: the best of the lower and
    upper standard neighbours (least VSWR that meets KI2D). Raises Error as nkdesign refuses
    (a warning of nkdesign, such as no standard value, is raised as Error too)."""
    args = _accepted(design)._args + _parts_args(series, series_c, series_l, best)
    text, warnings = _engine.standard(args)
    if text is None:
        raise Error("; ".join(warnings))
    return _json.loads(text)


def _tolerance_args(C, L, Q, samples, seed, distribution, vswr_max, series, series_c, series_l, best, jobs):
    items = ",".join(f"{kind}={_percent(t)}%" for kind, t in (("C", C), ("L", L), ("Q", Q)) if t is not None)
    return _parts_args(series, series_c, series_l, best) + _options(
        tolerance=items, samples=samples, seed=seed, distribution=distribution, vswr_max=vswr_max, jobs=jobs)


def tolerance(design, C=0.02, L=0.05, Q=0.2, *, samples=None, seed=None, distribution="uniform", vswr_max=None,
              series=None, series_c=None, series_l=None, best=False, jobs=None):
    """The Monte Carlo yield over the part tolerances (nkdesign --tolerance), as the dict of
    nkdesign's JSON "tolerance" object with the same keys and figures: samples, seed,
    distribution, yield, yield_ci95 [lo, hi], percentiles {"VSWR", "KPD", "MKI2_dB" ...
    "MKI9_dB"} each {"1", "5", "50", "95", "99"}, worst {...}, the histograms.

    C, L, Q: the tolerances as fractions of the nominal value (0.02 is 2 %; None: none).
    samples: 1 to 10^9 (default nkdesign's 10000); seed (default nkdesign's); distribution:
    "uniform", or "normal" (the tolerance is 3 sigma). vswr_max: the VSWR at F1 a sample may
    have. series/series_c/series_l/best: around the standard-value circuit, as standard().
    jobs: threads (default one per core). The figures are the same for any jobs."""
    args = _accepted(design)._args + _tolerance_args(C, L, Q, samples, seed, distribution, vswr_max, series,
                                                     series_c, series_l, best, jobs)
    text, warnings = _engine.tolerance(args)
    if text is None:
        raise Error("; ".join(warnings))
    return _json.loads(text)


def search(*, f1=None, q=None, c1d=None, rt=None, rh=None, ki2d=None, b=None, a=None, yg=None,
           l1=None, l3=None, l5=None, c2=None, c4=None, c6=None,
           requirements=None, method=None, c1d_range=None, c1d_series=None, b_range=None,
           series=None, series_c=None, series_l=None, tolerance=None, samples=None, seed=None,
           distribution=None, yield_min=None, objective=None, top=None, pareto=False,
           power=None, load_vswr=None, jobs=None, **options):
    """Searches the free choices of one data set (nkdesign --search) and returns the ranked
    candidates, the best first: one dict a candidate, nkdesign's JSON line of it (the design's
    keys with its "verdict", then "rank" from 1, "meets", "choices", "objective", "efficiency",
    "margin_dB", "parts", "yield", "pareto"). How the search works and what it guarantees:
    docs/nkdesign.md, "Searching the free choices".

    Quantities: as design(). The space:
        requirements: as design() (what a candidate must meet).
        method: "matched" (default), "legacy" or "both".
        c1d_range: (low, high), F: C1D over the range (without it: c1d).
        c1d_series: "E6" ... "E192": C1D over the series' members within c1d_range.
        b_range: (low, high): B of variant 3 over the range (without it: b).
        series, series_c, series_l: every designed part over its two standard neighbours.
        tolerance: {"C": 0.02, "L": 0.05, "Q": 0.2}, fractions: the yield of the best ones
            (samples, seed, distribution as tolerance()).
        yield_min: a fraction (0.99): a candidate meets only with at least that yield.
        objective: "efficiency" (default), "parts", "margin" or "yield".
        top: the K best shown (default 5); pareto: the Pareto fronts' candidates as well.
        power, load_vswr: the stress of each candidate at that power (and load VSWR).
        jobs: threads (default one per core); the candidates are the same for any.

    A task that no candidate meets gives the closest ones (each with "meets": False). Raises
    :class:`Error` with nkdesign's message for what nkdesign refuses (``--c1d-range: "1e-08:1e-09"
    is not a range ...``)."""
    quantities = dict(f1=f1, q=q, c1d=c1d, rt=rt, rh=rh, ki2d=ki2d, b=b, a=a, yg=yg,
                      l1=l1, l3=l3, l5=l5, c2=c2, c4=c4, c6=c6)
    if tolerance is not None:
        tolerance = ",".join(f"{kind}={_percent(t)}%" for kind, t in tolerance.items() if t is not None)
    if yield_min is not None:
        yield_min = f"{_percent(yield_min)}%"
    extra = dict(search=True, c1d_range=c1d_range, c1d_series=c1d_series, b_range=b_range, series=series,
                 series_c=series_c, series_l=series_l, tolerance=tolerance, samples=samples, seed=seed,
                 distribution=distribution, yield_min=yield_min, objective=objective, top=top, pareto=pareto,
                 power=power, load_vswr=load_vswr, jobs=jobs, **options)
    args = _design_args(quantities, None, None, method, requirements, extra)
    lines, _designs, _circuits, _meeting = _engine.search(args)
    return [_json.loads(line) for line in lines.splitlines()]
