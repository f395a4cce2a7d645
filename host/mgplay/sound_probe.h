#pragma once
// Whether the system has a sound device the engine can open.

// Opens and closes a device the way the engine will. When none opens, points
// SDL at its silent driver, which still runs in real time, so the engine's
// sound clock moves and playback ends, and returns false. Call it before the
// engine exists.
bool FindSoundDeviceOrPlaySilently();
