from . import range as range, rans8 as rans8, rans16 as rans16

__version__: str

class Error(ValueError): ...
