"""The Python module through its own interface, on the generated test media.

    python3 python_module_test.py MEDIA_DIR [unittest arguments]

The module is found on PYTHONPATH and the C entry library through
TORVANE_MEDIAGRAPH_C_LIBRARY, as ctest sets them.
"""

import io
import os
import struct
import sys
import threading
import time
import unittest

import torvane_mediagraph as mg

MEDIA = sys.argv.pop(1)
CLIP = os.path.join(MEDIA, "engine_av_160x120_2s.mp4")  # 2 s, 160 x 120, with sound
LONG_CLIP = os.path.join(MEDIA, "player_red_green_320x240_10s.mp4")
TONE = os.path.join(MEDIA, "engine_tone_s16_1500ms.wav")
NOT_MEDIA = os.path.join(MEDIA, "engine_not_media.txt")
WAIT = 30  # generous bounds: nothing here asserts a speed


def wait_until(condition, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


class Recorder:
    """What the callbacks saw, from the engine's threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.pictures = []
        self.positions = []
        self.states = []

    def picture(self, picture):
        with self.lock:
            self.pictures.append((picture.width, picture.height, picture.stride, len(picture.data),
                                  picture.position))

    def position(self, position, end):
        with self.lock:
            self.positions.append(position)

    def state(self, state):
        with self.lock:
            self.states.append(state)

    def engine(self):
        return mg.Engine(on_picture=self.picture, on_position=self.position, on_state=self.state)


class Playing(unittest.TestCase):
    def test_plays_a_file_to_its_end(self):
        seen = Recorder()
        with seen.engine() as engine:
            self.assertGreater(engine.open(CLIP), 0)
            self.assertAlmostEqual(engine.times[1], 2.0, delta=0.1)
            self.assertTrue(engine.wait_end(WAIT))
            self.assertEqual(engine.state, mg.STOPPED)
            position, duration = engine.times
            self.assertAlmostEqual(position, 2.0, delta=0.1)
        with seen.lock:
            self.assertGreaterEqual(len(seen.pictures), 25)
            self.assertEqual({p[:4] for p in seen.pictures}, {(160, 120, 480, 480 * 120)})
            times = [p[4] for p in seen.pictures]
            self.assertEqual(times, sorted(times))
            self.assertGreater(times[-1] - times[0], 1.0)
            self.assertEqual(seen.states[0], mg.PLAYING)
            self.assertEqual(seen.states[-1], mg.STOPPED)

    def test_pause_seek_and_volume(self):
        seen = Recorder()
        with seen.engine() as engine:
            engine.open(LONG_CLIP)
            self.assertTrue(wait_until(lambda: engine.times[0] > 0.2))
            engine.pause()
            self.assertTrue(wait_until(lambda: engine.state == mg.PAUSED))
            paused_at = engine.times[0]
            time.sleep(0.3)
            self.assertAlmostEqual(engine.times[0], paused_at, delta=0.05)  # the clock stands still
            engine.seek(6.7)  # whole seconds: to 6
            self.assertTrue(wait_until(lambda: engine.state == mg.PLAYING and engine.times[0] >= 6.0))
            self.assertLess(engine.times[0], 9.0)
            engine.set_volume(30)
            self.assertEqual(engine.volume, 30)
            engine.stop()
            self.assertTrue(wait_until(lambda: engine.state == mg.STOPPED))
            self.assertFalse(engine.wait_end(0.2))  # a stop is no end

    def test_release_while_playing_returns(self):
        seen = Recorder()
        engine = seen.engine()
        engine.open(LONG_CLIP)
        self.assertTrue(wait_until(lambda: len(seen.pictures) >= 2))
        releasing = threading.Thread(target=engine.release)
        releasing.start()
        releasing.join(WAIT)
        self.assertFalse(releasing.is_alive(), "release hangs")
        count = len(seen.pictures)
        time.sleep(0.2)
        self.assertEqual(len(seen.pictures), count)  # nothing after the release


class Errors(unittest.TestCase):
    def assert_fails(self, name, call, *arguments):
        with self.assertRaises(mg.MediaGraphError) as caught:
            call(*arguments)
        self.assertEqual(caught.exception.name, name)

    def test_named_results(self):
        with mg.Engine() as engine:
            self.assert_fails("TMG_WRONG_STATE", engine.play)  # nothing open
            self.assert_fails("TMG_WRONG_STATE", lambda: engine.volume)  # no sound output yet
            self.assert_fails("TMG_WRONG_STATE", engine.set_volume, 50)
            self.assert_fails("TMG_OPEN_FILE_CANNOT_OPEN", engine.open, os.path.join(MEDIA, "no_such.mp4"))
            self.assert_fails("TMG_OPENED_NOT_MEDIA", engine.open, NOT_MEDIA)
            self.assert_fails("TMG_WRONG_STATE", engine.seek, 1)  # the open failed
            self.assert_fails("TMG_BAD_ARGUMENT", engine.set_volume, 101)
        self.assert_fails("TMG_WRONG_STATE", engine.play)  # released
        self.assert_fails("TMG_PREVIEW_NO_VIDEO", mg.thumbnail, TONE)
        self.assert_fails("TMG_PREVIEW_NOT_MEDIA", mg.thumbnail, os.path.join(MEDIA, "no_such.mp4"))

    def test_release_inside_a_callback_is_refused(self):
        refused = []
        engine = None

        def picture(_):
            if not refused:
                try:
                    engine.release()
                except mg.MediaGraphError as error:
                    refused.append(error.name)

        engine = mg.Engine(on_picture=picture)
        try:
            engine.open(CLIP)
            self.assertTrue(wait_until(lambda: refused))
            self.assertEqual(refused, ["TMG_WRONG_STATE"])
        finally:
            engine.release()


class FailingStream(io.BytesIO):
    def read(self, size=-1):
        raise OSError("the disk went away")


class Streams(unittest.TestCase):
    def test_plays_from_a_file_object_and_closes_it_when_done(self):
        seen = Recorder()
        stream = open(CLIP, "rb")
        with seen.engine() as engine:
            self.assertGreater(engine.open_stream(stream, close=True), 0)
            self.assertTrue(engine.wait_end(WAIT))
        self.assertTrue(stream.closed)
        self.assertEqual({p[:2] for p in seen.pictures}, {(160, 120)})

    def test_a_stream_that_fails_is_a_clean_error(self):
        stream = FailingStream(b"\0" * 4096)
        with mg.Engine() as engine:
            with self.assertRaises(mg.MediaGraphError) as caught:
                engine.open_stream(stream, close=True)
            self.assertEqual(caught.exception.name, "TMG_OPENED_NOT_MEDIA")
            self.assertTrue(wait_until(lambda: stream.closed))  # given back after the failed open
        with self.assertRaises(mg.MediaGraphError) as caught:
            mg.thumbnail(FailingStream(b"\0" * 4096))
        self.assertEqual(caught.exception.name, "TMG_PREVIEW_NOT_MEDIA")


class Thumbnails(unittest.TestCase):
    def test_writes_the_bmp(self):
        out = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"mg_python_thumb_{os.getpid()}.bmp")
        try:
            self.assertEqual(mg.write_thumbnail(CLIP, out), 57654)
            with open(out, "rb") as written:
                data = written.read()
        finally:
            if os.path.exists(out):
                os.remove(out)
        self.assertEqual(data[:2], b"BM")
        size, offset = struct.unpack_from("<I4xI", data, 2)
        width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
        self.assertEqual((size, offset, width, height, planes, bits), (57654, 54, 160, 120, 1, 24))
        self.assertEqual(mg.thumbnail(io.BytesIO(open(CLIP, "rb").read())), data)


if __name__ == "__main__":
    unittest.main()
