"""Torvane MediaGraph for Python: plays media files and makes thumbnails.

Pure ctypes over the C entry library (Torvane_MediaGraph_C), which it looks
for in $TORVANE_MEDIAGRAPH_C_LIBRARY, then beside this module and in the
folders above it (where `cmake --install` puts both), then where the system
loader looks.

    with Engine(on_picture=show) as engine:
        engine.open("clip.mp4")      # waits for the open; playback starts
        engine.wait_end()
    write_thumbnail("clip.mp4", "clip.bmp")

Callbacks run on the engine's threads: keep them short. Open (which waits
for the engine's thread) and release an engine (or leave its `with` block)
from a thread of your own, never from inside a callback.
"""

import ctypes
import os
import sys
import threading

__all__ = ["Engine", "MediaGraphError", "Picture", "thumbnail", "write_thumbnail",
           "STOPPED", "PLAYING", "PAUSED", "SEEKING"]

STOPPED, PLAYING, PAUSED, SEEKING = 0, 1, 2, 3

# The C header's names for the results each operation gives.
_OPEN_FILE = {-1: "TMG_OPEN_FILE_NO_PATH", -2: "TMG_OPEN_FILE_NO_MEMORY", -3: "TMG_OPEN_FILE_CANNOT_OPEN"}
_OPENED = {-1: "TMG_OPENED_ENGINE_FAILURE", -2: "TMG_OPENED_NOT_MEDIA", -3: "TMG_OPENED_NO_STREAMS",
           -4: "TMG_OPENED_NOTHING_TO_PLAY"}
_PREVIEW = {-1: "TMG_PREVIEW_NO_INPUT", -2: "TMG_PREVIEW_NOT_MEDIA", -3: "TMG_PREVIEW_NO_STREAMS",
            -4: "TMG_PREVIEW_NO_VIDEO", -5: "TMG_PREVIEW_NO_PICTURE", -6: "TMG_PREVIEW_COMPOSE_FAILED"}
_COMMAND = {-1: "TMG_NOT_QUEUED"}
_COMMON = {-101: "TMG_BAD_ARGUMENT", -102: "TMG_NO_MEMORY", -103: "TMG_WRONG_STATE"}


class MediaGraphError(Exception):
    """A call that failed: code is the C entry's result, name its name."""

    def __init__(self, operation, code, names):
        self.code = code
        self.name = {**names, **_COMMON}.get(code, "unknown result")
        super().__init__(f"{operation}: {self.name} ({code})")


class Picture:
    """One picture: height rows of stride bytes, top row first, each pixel
    blue, green, red."""

    __slots__ = ("width", "height", "stride", "position", "data")

    def __init__(self, width, height, stride, position, data):
        self.width, self.height, self.stride = width, height, stride
        self.position, self.data = position, data


def _library_path():
    named = os.environ.get("TORVANE_MEDIAGRAPH_C_LIBRARY")
    if named:
        return named
    name = "Torvane_MediaGraph_C.dll" if sys.platform == "win32" else "libTorvane_MediaGraph_C.so.1"
    folder = os.path.dirname(os.path.abspath(__file__))
    for _ in range(4):  # lib/python3/dist-packages is two below lib/
        candidate = os.path.join(folder, name)
        if os.path.exists(candidate):
            return candidate
        folder = os.path.dirname(folder)
    return name


_c = ctypes.CDLL(_library_path())  # cdecl, as the header says

_VOID_P = ctypes.c_void_p
_OPENED_FN = ctypes.CFUNCTYPE(None, _VOID_P, ctypes.c_int32)
_PICTURE_FN = ctypes.CFUNCTYPE(None, _VOID_P, ctypes.POINTER(ctypes.c_uint8), ctypes.c_int32, ctypes.c_int32,
                               ctypes.c_int32, ctypes.c_double)
_POSITION_FN = ctypes.CFUNCTYPE(None, _VOID_P, ctypes.c_double, ctypes.c_double)
_SIZE_FN = ctypes.CFUNCTYPE(None, _VOID_P, ctypes.c_int32, ctypes.c_int32)
_TARGET_FN = ctypes.CFUNCTYPE(ctypes.c_int32, _VOID_P, ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_int32))
_STATE_FN = ctypes.CFUNCTYPE(None, _VOID_P, ctypes.c_int32)
_ENDED_FN = ctypes.CFUNCTYPE(None, _VOID_P)
_CLOSED_FN = ctypes.CFUNCTYPE(None, _VOID_P, ctypes.c_int32)
_READ_FN = ctypes.CFUNCTYPE(ctypes.c_int32, _VOID_P, _VOID_P, ctypes.c_int32)
_SEEK_FN = ctypes.CFUNCTYPE(ctypes.c_int64, _VOID_P, ctypes.c_int64, ctypes.c_int32)
_LENGTH_FN = ctypes.CFUNCTYPE(ctypes.c_int64, _VOID_P)
_RELEASE_FN = ctypes.CFUNCTYPE(None, _VOID_P)


class _Callbacks(ctypes.Structure):
    _fields_ = [("user", _VOID_P), ("opened", _OPENED_FN), ("picture", _PICTURE_FN), ("position", _POSITION_FN),
                ("video_size", _SIZE_FN), ("target_size", _TARGET_FN), ("state", _STATE_FN),
                ("ended", _ENDED_FN), ("closed", _CLOSED_FN)]


class _Source(ctypes.Structure):
    _fields_ = [("read", _READ_FN), ("seek", _SEEK_FN), ("size", _LENGTH_FN), ("release", _RELEASE_FN)]


def _declare(name, result, *arguments):
    function = getattr(_c, name)
    function.restype = result
    function.argtypes = arguments
    return function


_I32, _PTR_I32, _PTR_DOUBLE = ctypes.c_int32, ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_double)
_PTR_BYTES = ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8))
_create = _declare("tmg_create", _I32, ctypes.POINTER(_Callbacks), ctypes.POINTER(_VOID_P))
_release = _declare("tmg_release", _I32, _VOID_P)
_open_file = _declare("tmg_open_file", _I32, _VOID_P, ctypes.c_char_p)
_open_source = _declare("tmg_open_source", _I32, _VOID_P, ctypes.POINTER(_Source), _VOID_P)
_play = _declare("tmg_play", _I32, _VOID_P)
_pause = _declare("tmg_pause", _I32, _VOID_P)
_stop = _declare("tmg_stop", _I32, _VOID_P)
_seek = _declare("tmg_seek", _I32, _VOID_P, ctypes.c_double)
_close = _declare("tmg_close", _I32, _VOID_P, _I32)
_set_volume = _declare("tmg_set_volume", _I32, _VOID_P, _I32, _I32)
_get_volume = _declare("tmg_get_volume", _I32, _VOID_P, _PTR_I32)
_get_state = _declare("tmg_get_state", _I32, _VOID_P, _PTR_I32)
_get_times = _declare("tmg_get_times", _I32, _VOID_P, _PTR_DOUBLE, _PTR_DOUBLE)
_thumbnail_file = _declare("tmg_thumbnail_file", _I32, ctypes.c_char_p, _PTR_BYTES, _PTR_I32)
_thumbnail_source = _declare("tmg_thumbnail_source", _I32, ctypes.POINTER(_Source), _VOID_P, _PTR_BYTES, _PTR_I32)


def _checked(operation, result, names=_COMMAND):
    if result < 0:
        raise MediaGraphError(operation, result, names)
    return result


# The C side holds only a number for each engine and each source: the
# callbacks below are made once and find the Python object by it, so none
# of them can be collected while the library may still call it.
_registry_lock = threading.Lock()
_registry = {}
_next_key = [1]


def _register(obj):
    with _registry_lock:
        key = _next_key[0]
        _next_key[0] += 1
        _registry[key] = obj
    return key


def _lookup(key):
    with _registry_lock:
        return _registry.get(key)


def _forget(key):
    with _registry_lock:
        return _registry.pop(key, None)


def _engine_callback(kind):
    def decorate(function):
        def call(user, *arguments):
            engine = _lookup(user)
            if engine is not None:
                function(engine, *arguments)
        return kind(call)
    return decorate


@_engine_callback(_OPENED_FN)
def _on_opened(engine, result):
    engine._opened(result)


@_engine_callback(_PICTURE_FN)
def _on_picture(engine, pixels, width, height, stride, position):
    if engine._on_picture:
        data = ctypes.string_at(pixels, stride * height)  # valid only during this call
        engine._on_picture(Picture(width, height, stride, position, data))


@_engine_callback(_POSITION_FN)
def _on_position(engine, position, end):
    if engine._on_position:
        engine._on_position(position, end)


@_engine_callback(_STATE_FN)
def _on_state(engine, state):
    if engine._on_state:
        engine._on_state(state)


@_engine_callback(_ENDED_FN)
def _on_ended(engine):
    engine._ended.set()


class _FileSource:
    """A binary file object of the host's, read by the library."""

    def __init__(self, stream, owned):
        self.stream, self.owned = stream, owned


def _source_callback(kind, failed):
    def decorate(function):
        def call(user, *arguments):
            source = _lookup(user)
            if source is None:
                return failed
            try:
                return function(source.stream, *arguments)
            except Exception:  # the library sees a failed call, never a Python error
                return failed
        return kind(call)
    return decorate


@_source_callback(_READ_FN, -1)
def _source_read(stream, buffer, size):
    data = stream.read(size)
    ctypes.memmove(buffer, data, len(data))
    return len(data)


@_source_callback(_SEEK_FN, -1)
def _source_seek(stream, offset, whence):
    return stream.seek(offset, whence)


@_source_callback(_LENGTH_FN, -1)
def _source_size(stream):
    here = stream.tell()
    end = stream.seek(0, os.SEEK_END)
    stream.seek(here)
    return end


def _source_release_call(user):
    source = _forget(user)
    if source is not None and source.owned:
        source.stream.close()


_source_release = _RELEASE_FN(_source_release_call)
_SOURCE_TABLE = _Source(_source_read, _source_seek, _source_size, _source_release)


class Engine:
    """One playback engine. on_picture(Picture), on_position(position, end)
    and on_state(state) are called on the engine's threads."""

    def __init__(self, on_picture=None, on_position=None, on_state=None):
        self._on_picture, self._on_position, self._on_state = on_picture, on_position, on_state
        self._opening = threading.Condition()
        self._open_results = []
        self._ended = threading.Event()
        self._key = _register(self)
        callbacks = _Callbacks(_VOID_P(self._key), _on_opened, _on_picture, _on_position, _SIZE_FN(),
                               _TARGET_FN(), _on_state, _on_ended, _CLOSED_FN())
        handle = _VOID_P()
        result = _create(ctypes.byref(callbacks), ctypes.byref(handle))
        if result < 0:
            _forget(self._key)
            raise MediaGraphError("tmg_create", result, {})
        self._handle = handle

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.release()

    def release(self):
        """Stops playback and frees the engine; later calls do nothing."""
        if self._handle is None:
            return
        _checked("tmg_release", _release(self._handle))
        self._handle = None
        _forget(self._key)

    def _opened(self, result):
        with self._opening:
            self._open_results.append(result)
            self._opening.notify_all()

    def _wait_opened(self, before, timeout):
        with self._opening:
            if not self._opening.wait_for(lambda: len(self._open_results) > before, timeout):
                raise TimeoutError("the open was not carried out in time")
            result = self._open_results[before]
        return _checked("open", result, _OPENED)

    def _live(self):
        if self._handle is None:
            raise MediaGraphError("engine", -103, {})
        return self._handle

    def open(self, path, timeout=30.0):
        """Opens a file and waits until it is open; playback starts by itself."""
        handle = self._live()
        before = len(self._open_results)
        self._ended.clear()
        _checked("tmg_open_file", _open_file(handle, os.fsencode(path)), _OPEN_FILE)
        return self._wait_opened(before, timeout)

    def open_stream(self, stream, close=False, timeout=30.0):
        """The same from a binary file object (read, seek and tell), which
        the library reads on its own thread until it is done with it; with
        close, it is closed then."""
        handle = self._live()
        key = _register(_FileSource(stream, close))
        before = len(self._open_results)
        self._ended.clear()
        result = _open_source(handle, ctypes.byref(_SOURCE_TABLE), _VOID_P(key))
        if result < 0:
            _forget(key)
            _checked("tmg_open_source", result)
        return self._wait_opened(before, timeout)

    def play(self):
        return _checked("tmg_play", _play(self._live()))

    def pause(self):
        return _checked("tmg_pause", _pause(self._live()))

    def stop(self):
        return _checked("tmg_stop", _stop(self._live()))

    def seek(self, seconds):
        """Seeks to a whole second (12.9 seeks to 12)."""
        return _checked("tmg_seek", _seek(self._live(), seconds))

    @property
    def volume(self):
        value = ctypes.c_int32()
        _checked("tmg_get_volume", _get_volume(self._live(), ctypes.byref(value)))
        return value.value

    def set_volume(self, volume, mute=False):
        _checked("tmg_set_volume", _set_volume(self._live(), volume, 1 if mute else 0))

    @property
    def state(self):
        value = ctypes.c_int32()
        _checked("tmg_get_state", _get_state(self._live(), ctypes.byref(value)))
        return value.value

    @property
    def times(self):
        """(position, duration) in seconds."""
        position, duration = ctypes.c_double(), ctypes.c_double()
        _checked("tmg_get_times", _get_times(self._live(), ctypes.byref(position), ctypes.byref(duration)))
        return position.value, duration.value

    def wait_end(self, timeout=None):
        """Waits until playback reaches the end by itself; False on timeout."""
        return self._ended.wait(timeout)


# The library has one thumbnail buffer for the process: each call's bytes
# are copied out before another call of this module can write over them.
_thumbnail_lock = threading.Lock()


def _thumbnail(operation, make):
    data = ctypes.POINTER(ctypes.c_uint8)()
    size = ctypes.c_int32()
    with _thumbnail_lock:
        _checked(operation, make(ctypes.byref(data), ctypes.byref(size)), _PREVIEW)
        return ctypes.string_at(data, size.value)


def thumbnail(path_or_stream):
    """The bytes of the 160 x 120 24-bit BMP thumbnail of a video file, or of
    a binary file object (only read)."""
    if hasattr(path_or_stream, "read"):
        key = _register(_FileSource(path_or_stream, False))
        try:
            return _thumbnail("tmg_thumbnail_source",
                              lambda data, size: _thumbnail_source(ctypes.byref(_SOURCE_TABLE), _VOID_P(key),
                                                                   data, size))
        finally:
            _forget(key)
    encoded = os.fsencode(path_or_stream)
    return _thumbnail("tmg_thumbnail_file", lambda data, size: _thumbnail_file(encoded, data, size))


def write_thumbnail(source, bmp_path):
    """Writes the thumbnail of a video file (or file object) to bmp_path."""
    data = thumbnail(source)
    with open(bmp_path, "wb") as out:
        out.write(data)
    return len(data)
