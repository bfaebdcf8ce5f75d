# Type stubs of the package nk204 (units in the docstrings of nk204/__init__.py).
from typing import Any, Mapping, Sequence, Union

import numpy as np
import numpy.typing as npt

Quantity = Union[float, str]
Quantities = Union[float, npt.ArrayLike]

class Error(ValueError): ...

ACCEPTED: int
INFEASIBLE: int
ERROR: int
QUANTITIES: tuple[tuple[str, str, str, str], ...]

class Design:
    data: dict[str, Union[float, complex]]
    status: str
    order: int
    variant: int | None
    path: list[str]
    checks: list[dict[str, Any]]
    reason: dict[str, Any] | None
    W1: float | None
    R0: float | None
    SD: float | None
    RH2S: float | None
    L2S: float | None
    elements: dict[str, float] | None
    KPD: float | None
    table: np.ndarray | None
    input: dict[str, Any] | None
    at_W1: np.complex64 | None
    grid: np.ndarray | None
    warnings: list[str]
    json: str
    @property
    def accepted(self) -> bool: ...
    @property
    def verdict(self) -> dict[str, Any] | None: ...
    @property
    def stress(self) -> dict[str, Any] | None: ...
    def to_dict(self) -> dict[str, Any]: ...

def design(*, f1: Quantity, q: Quantity, c1d: Quantity, rt: Quantity, rh: Quantity, ki2d: Quantity, b: Quantity,
           a: Quantity | None = ..., yg: complex | str | None = ..., l1: Quantity | None = ...,
           l3: Quantity | None = ..., l5: Quantity | None = ..., c2: Quantity | None = ...,
           c4: Quantity | None = ..., c6: Quantity | None = ..., order: int = ..., c1: str = ...,
           method: str | None = ..., requirements: Mapping[str, Any] | None = ...,
           grid: tuple[float, float, int] | None = ..., power: float | None = ..., **options: Any) -> Design: ...

def design_many(*, order: int = ..., c1: str = ..., method: str | None = ..., requirements: Mapping[str, Any] | None = ...,
                jobs: int | None = ..., **arrays: Quantities) -> np.ndarray: ...

def response(design: Design, f: npt.ArrayLike) -> np.ndarray: ...
def to_network(design: Design, f: npt.ArrayLike, z0: float | None = ...) -> Any: ...
def standard(design: Design, series: str | None = ..., best: bool = ..., *, series_c: str | None = ...,
             series_l: str | None = ...) -> dict[str, Any]: ...
def tolerance(design: Design, C: float | str | None = ..., L: float | str | None = ..., Q: float | str | None = ...,
              *, samples: int | None = ..., seed: int | None = ..., distribution: str = ...,
              vswr_max: float | None = ..., series: str | None = ..., series_c: str | None = ...,
              series_l: str | None = ..., best: bool = ..., jobs: int | None = ...) -> dict[str, Any]: ...
def search(*, f1: Quantity, q: Quantity, c1d: Quantity, rt: Quantity, rh: Quantity, ki2d: Quantity, b: Quantity,
           a: Quantity | None = ..., yg: complex | str | None = ..., l1: Quantity | None = ...,
           l3: Quantity | None = ..., l5: Quantity | None = ..., c2: Quantity | None = ...,
           c4: Quantity | None = ..., c6: Quantity | None = ..., requirements: Mapping[str, Any] | None = ...,
           method: str | None = ..., c1d_range: tuple[Quantity, Quantity] | None = ..., c1d_series: str | None = ...,
           b_range: tuple[Quantity, Quantity] | None = ..., series: str | None = ..., series_c: str | None = ...,
           series_l: str | None = ..., tolerance: Mapping[str, float | str | None] | None = ...,
           samples: int | None = ..., seed: int | None = ..., distribution: str | None = ...,
           yield_min: float | str | None = ..., objective: str | None = ..., top: int | None = ...,
           pareto: bool = ..., power: float | None = ..., load_vswr: float | None = ..., jobs: int | None = ...,
           **options: Any) -> list[dict[str, Any]]: ...
