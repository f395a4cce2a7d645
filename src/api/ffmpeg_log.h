#pragma once
// FFmpeg's messages, kept out of the host's standard error: from attach to
// detach of the library (each platform's entry calls these) they join the
// trace instead.

void ForwardFfmpegMessages();
// A host that unloads the library may go on using FFmpeg, which must not
// then call into code that is gone.
void RestoreFfmpegMessages();
