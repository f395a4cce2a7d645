#pragma once
// The thumbnail floor: the picture a thumbnail needs, made with FFmpeg
// alone. With librarySteps it also takes the steps the library takes on its
// way, to show what they cost: the input opened as the library opens it
// (probed from 64 KiB, read through a 1 MiB buffer), and a scaler and a
// zeroed buffer of 4 bytes a pixel built first at the source size, as the
// video decoder does when it opens.
// 0, or a negative code where the library's thumbnail would fail (-4: no
// video stream).
int FloorThumbnail(const char* path, bool librarySteps);
