#pragma once
// The result codes a host sees, by name. The values are part of the contract
// with hosts built separately and never change; 0 or more is success.

// The opens, Play, Pause, Stop and Seek (1 or more on success: the command
// queue's length): the command was not queued, since 64 wait already or
// memory ran out; nothing will be done for it. Also OpenSource's answer to a
// null source.
constexpr int kNotQueued = -1;

// OpenFile (returns the command queue's length on success).
constexpr int kOpenFileNoPath = -1;         // path is null
constexpr int kOpenFileNoMemory = -2;       // the file source could not be allocated
constexpr int kOpenFileCannotOpen = -3;     // no such file, not a regular file, or no access

// OnOpened's result (above 0 on success: the command queue's length).
constexpr int kOpenedEngineFailure = -1;    // an engine part is missing, or the play command could not be queued
constexpr int kOpenedNotMedia = -2;         // the container could not be opened or analysed
constexpr int kOpenedNoStreams = -3;        // the container holds no stream
constexpr int kOpenedNothingToPlay = -4;    // no length to play, for example a single still picture

// GatherPreviewBmpData and GetPreviewDataWithFile (0 on success).
constexpr int kPreviewOk = 0;
constexpr int kPreviewNoInput = -1;         // no source or path, or no preview buffer
constexpr int kPreviewNotMedia = -2;        // the file or the container could not be opened
constexpr int kPreviewNoStreams = -3;       // the container lists no stream
constexpr int kPreviewNoVideo = -4;         // no video stream
constexpr int kPreviewNoPicture = -5;       // the input ended (or failed) before a picture was decoded
constexpr int kPreviewComposeFailed = -6;   // the BMP image could not be composed
