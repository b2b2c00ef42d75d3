# The signatures of the tarnwick package, for type checkers and editors.
import os
from typing import Any, Callable, Dict, Iterable, List, Mapping, NamedTuple, Optional, Tuple, Union

import numpy as np

__version__: str
__all__: List[str]

NAMES: Tuple[str, ...]
LARGEST_GRID: int
MOST_THREADS: int

Number = Union[int, float, str]
PathLike = Union[str, "os.PathLike[str]"]
Progress = Union[None, bool, Callable[[int, int], Any]]

class DataFileError(OSError): ...

class RunArrays(NamedTuple):
    xoffset: np.ndarray
    theta: np.ndarray
    time: np.ndarray
    radius: Optional[np.ndarray]
    area: Optional[np.ndarray]
    final_area: Optional[np.ndarray]
    weighted_area: Optional[np.ndarray]
    attrs: Dict[str, Any]

def limits() -> Dict[str, List[str]]: ...
def defaults() -> Dict[str, str]: ...
def run(
    corralradius: Optional[Number] = ...,
    diffcoef: Optional[Number] = ...,
    conc: Optional[Number] = ...,
    refillflux: Optional[Number] = ...,
    tinc: Optional[Number] = ...,
    tmax: Optional[Number] = ...,
    xtaldensity: Optional[Number] = ...,
    savetheta: Optional[Number] = ...,
    savetime: Optional[Number] = ...,
    *,
    threads: Optional[int] = ...,
    profile: Optional[PathLike] = ...,
    area: Optional[PathLike] = ...,
    progress: Progress = ...,
    variables: Union[None, str, Iterable[str]] = ...,
    yes: bool = ...,
) -> Any: ...
def read(profile: Optional[PathLike] = ..., area: Optional[PathLike] = ..., *,
         lazy: bool = ...) -> Any: ...
def study(grid: Mapping[str, Union[Number, Iterable[Number]]], jobs: Optional[int] = ..., *,
          threads: int = ..., progress: Progress = ..., **fixed: Number) -> Any: ...
