# Type stubs of nk204.dask.
from typing import Any, Mapping

import numpy as np
import numpy.typing as npt

from . import Design

def ranges(n: int, parts: int) -> list[tuple[int, int]]: ...
def tolerance(client: Any, design: Design, C: float | str | None = ..., L: float | str | None = ...,
              Q: float | str | None = ..., *, samples: int | None = ..., seed: int | None = ...,
              distribution: str = ..., vswr_max: float | None = ..., series: str | None = ...,
              series_c: str | None = ..., series_l: str | None = ..., best: bool = ...,
              partitions: int | None = ..., jobs: int = ...) -> dict[str, Any]: ...
def sweep(client: Any, *, order: int = ..., c1: str = ..., method: str | None = ...,
          requirements: Mapping[str, Any] | None = ..., partitions: int | None = ..., **arrays: npt.ArrayLike) -> np.ndarray: ...
