// A Windows host as Microsoft's compiler builds it, for the library's DLL.
// Built with clang for the MSVC ABI (a virtual destructor there takes one
// vtable slot) and linked without any C runtime, it loads the DLL by name,
// implements IMediaGraphCallback and an IMediaSource of its own with real
// virtual destructors, plays a clip to its end through OpenFile and through
// its own source, seeks, sets the volume and makes thumbnails, checking
// every result. Usage: msvc_abi_host DLL CLIP (CLIP: video and sound,
// 2 to 5 s long). Ends with "N passed, N failed" and exit code 0 when
// nothing failed.
#include "torvane_media_graph.h"

extern "C" {
typedef void* HANDLE;
typedef void* HMODULE;
// These prototypes are written by hand, so they must match the system's own. On 32-bit x86 a
// __stdcall name carries the byte count of its arguments, and a wrong parameter list then fails to
// link.
__declspec(dllimport) HMODULE __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long size, unsigned long* done,
                                              void* overlapped);
__declspec(dllimport) const char* __stdcall GetCommandLineA();
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void __stdcall Sleep(unsigned long ms);
__declspec(dllimport) unsigned long __stdcall GetTickCount();
__declspec(dllimport) HANDLE __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(HANDLE heap, unsigned long flags, unsigned long bytes);
__declspec(dllimport) int __stdcall HeapFree(HANDLE heap, unsigned long flags, void* block);
__declspec(dllimport) HANDLE __stdcall CreateFileA(const char* name, unsigned long access, unsigned long share,
                                                   void* security, unsigned long disposition, unsigned long flags,
                                                   HANDLE templ);
__declspec(dllimport) int __stdcall ReadFile(HANDLE file, void* data, unsigned long size, unsigned long* done,
                                             void* overlapped);
__declspec(dllimport) int __stdcall SetFilePointerEx(HANDLE file, int64_t distance, int64_t* position,
                                                     unsigned long method);
__declspec(dllimport) int __stdcall GetFileSizeEx(HANDLE file, int64_t* size);
__declspec(dllimport) int __stdcall CloseHandle(HANDLE handle);

// What the compiler expects of a C runtime, which this host has none of.
int _fltused = 0;
// The compiler points the vtable slots of pure virtual methods here. A call through one ends the
// process with code 70, apart from the 0, 1 and 2 that HostMain uses.
int _purecall() {
    ExitProcess(70);
    return 0;
}
// The compiler may emit calls to memset and memcpy by itself, for clearing or copying objects, so
// both must exist under their C names even where the source does not call them.
void* memset(void* dst, int value, size_t n) {
    unsigned char* p = static_cast<unsigned char*>(dst);
    while (n--) *p++ = static_cast<unsigned char>(value);
    return dst;
}
void* memcpy(void* dst, const void* src, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    while (n--) *d++ = *s++;
    return dst;
}
}

// Memory comes uninitialised from the process heap, and both forms of delete below give it back to
// that same heap. The three must change together.
void* operator new(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, static_cast<unsigned long>(bytes)); }
void operator delete(void* block) noexcept { HeapFree(GetProcessHeap(), 0, block); }
// Since C++14 the compiler may pick this sized form when it knows the type, so it has to be
// defined beside the plain one.
void operator delete(void* block, size_t) noexcept { HeapFree(GetProcessHeap(), 0, block); }

namespace {

// ---- output -----------------------------------------------------------------

void Print(const char* text) {
    unsigned long n = 0, done = 0;
    while (text[n]) ++n;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, n, &done, nullptr);
}

// Digits are produced from the last to the first and then turned round: -57 stores '7', '5' and
// prints "-57". The do loop runs at least once, so 0 prints as "0".
void PrintInt(long value) {
    char digits[16];
    int n = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the lowest long well defined; -2147483648 becomes
    // 2147483648, which a 32-bit signed long cannot hold.
    unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    char text[18];
    int t = 0;
    if (negative) text[t++] = '-';
    while (n) text[t++] = digits[--n];
    text[t] = 0;
    Print(text);
}

// Plain ints are enough for the two totals: Check runs on the host's own thread and is not called
// from the callback methods.
int g_passed = 0;
int g_failed = 0;

// Hands ok back so that a caller can leave when later steps depend on it. The value in seen is
// printed on failure alone.
bool Check(bool ok, const char* what, long seen = 0) {
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        Print("FAILED: ");
        Print(what);
        Print(" (saw ");
        PrintInt(seen);
        Print(")\n");
    }
    return ok;
}

// ---- the host's callback --------------------------------------------------------

// Written by the engine's threads, read by the host's: atomics throughout.
struct Counter {
    long value = 0;
    void Add() { __atomic_add_fetch(&value, 1, __ATOMIC_SEQ_CST); }
    void Set(long v) { __atomic_store_n(&value, v, __ATOMIC_SEQ_CST); }
    long Get() const { return __atomic_load_n(&value, __ATOMIC_SEQ_CST); }
};

class HostCallback : public IMediaGraphCallback {
public:
    ~HostCallback() override { destroyed.Add(); }
    int OnPosition(double position, double) override {
        positions.Add();
        // Seconds become whole milliseconds, cut off rather than rounded: 1.2349 is stored as
        // 1234.
        lastPositionMs.Set(static_cast<long>(position * 1000.0));
        return 0;
    }
    int OnOpened(IMediaSource* source, int result) override {
        // The source and the result are stored before opened is raised. PlayToEnd waits on opened
        // and then reads openResult, so raising it first could show the result of an earlier open.
        openedSource.Set(reinterpret_cast<long>(source));
        openResult.Set(result);
        opened.Add();
        return 0;
    }
    int OnClosed(int cookie) override {
        closedCookie.Set(cookie);
        return 0;
    }
    int OnVideoSize(int width, int height) override {
        videoWidth.Set(width);
        videoHeight.Set(height);
        return 0;
    }
    int OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int size, double) override {
        // Counts a picture only when it is 24-bit and its rows are packed without padding: 320 by
        // 240 must come as 230400 bytes. A negative biHeight fails too, as the product is then
        // negative. Rejected pictures show up later as too low a count.
        if (header && pixels && size == header->biWidth * header->biHeight * 3 && header->biBitCount == 24) frames.Add();
        return 0;
    }
    int OnQuit() override {
        quits.Add();
        return 0;
    }

    // openResult starts at -99, so a failure report shows whether OnOpened has ever stored a
    // result.
    Counter positions, lastPositionMs, opened, openResult{-99}, openedSource, closedCookie, videoWidth, videoHeight,
        frames, quits, destroyed;
};

// ---- the host's own source over a Win32 file ------------------------------------

Counter g_sourcesDestroyed;

class HostFileSource : public IMediaSource {
public:
    ~HostFileSource() override {
        Close();
        g_sourcesDestroyed.Add();
    }
    int Open(const char* path, int) override {
        m_file = CreateFileA(path, 0x80000000ul /* GENERIC_READ */, 1 /* FILE_SHARE_READ */, nullptr,
                             3 /* OPEN_EXISTING */, 0, nullptr);
        // CreateFileA reports failure as -1, not as null. The comma expression turns that into a
        // null m_file, which the other methods test for, and returns -2.
        return m_file == reinterpret_cast<HANDLE>(-1) ? (m_file = nullptr, -2) : 0;
    }
    // Clearing m_file makes a second call harmless; the destructor calls Close again whether or
    // not the source was closed before.
    void Close() override {
        if (m_file) CloseHandle(m_file);
        m_file = nullptr;
    }
    int64_t GetSize() override {
        int64_t size = 0;
        return m_file && GetFileSizeEx(m_file, &size) ? size : 0;
    }
    int Read(void* buffer, int size) override {
        unsigned long done = 0;
        // End of file, a failed read, a closed source and a size of zero or less all return 0, so
        // the caller cannot tell them apart.
        if (!m_file || size <= 0 || !ReadFile(m_file, buffer, static_cast<unsigned long>(size), &done, nullptr)) return 0;
        return static_cast<int>(done);
    }
    int64_t Seek(int64_t offset, int whence) override {
        // The values 0, 1 and 2 mean start, current position and end for SetFilePointerEx as well,
        // so whence passes through unchanged. Success returns 0, not the new position.
        if (!m_file || whence < 0 || whence > 2) return -1;
        return SetFilePointerEx(m_file, offset, nullptr, static_cast<unsigned long>(whence)) ? 0 : -1;
    }
    // Valid only for an object made with new, as in Playback. Thumbnails keeps its source on the
    // stack, and so relies on GatherPreviewBmpData not calling this.
    void Release() override { delete this; }

private:
    HANDLE m_file = nullptr;
};

// ---- helpers ------------------------------------------------------------------

template <typename Condition>
bool WaitFor(Condition condition, unsigned long timeoutMs) {
    const unsigned long start = GetTickCount();
    while (!condition()) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. The condition is tested before the time, so one that already holds succeeds
        // even with a timeout of 0.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(10);
    }
    return true;
}

// The command line's words, split at blanks; quotes group.
int SplitArgs(char* line, char** words, int most) {
    // The words are not copied: they point into line, which is cut up in place and must outlive
    // them. The text host "a b.dll" c.mp4 gives three words, the second being a b.dll without its
    // quotes.
    int n = 0;
    while (*line && n < most) {
        while (*line == ' ') ++line;
        if (!*line) break;
        const char end = *line == '"' ? '"' : ' ';
        if (end == '"') ++line;
        words[n++] = line;
        while (*line && *line != end) ++line;
        // Ends the word where its blank or closing quote stood and steps past it; at the end of
        // the line there is nothing to step over.
        if (*line) *line++ = 0;
    }
    return n;
}

// Filled by HostMain from GetProcAddress, which checks no types, so these signatures and __cdecl
// must agree with what the DLL exports.
struct Exports {
    IMediaGraph*(__cdecl* create)();
    int(__cdecl* gather)(IMediaSource*, uint8_t**, int*);
    int(__cdecl* withFile)(const char*, uint8_t**, int*);
};

// Plays to the end what the open started; true when it ran and stopped.
void PlayToEnd(IMediaGraph* graph, HostCallback& callback, const char* what) {
    Print("  ");
    Print(what);
    Print("\n");
    Check(WaitFor([&] { return callback.opened.Get() > 0; }, 20000), "OnOpened arrives");
    Check(callback.openResult.Get() > 0, "the open succeeded", callback.openResult.Get());
    // Playing has to be seen before the wait for Stopped below. An engine that has not started yet
    // is Stopped as well, and that wait would succeed at once.
    Check(WaitFor([&] { return graph->GetState() == Playing; }, 10000), "playing starts", graph->GetState());
    Check(graph->GetMediaType() == 3, "GetMediaType: video and sound", graph->GetMediaType());
    Check(graph->HasVideo(), "HasVideo");
    // Starting at -1 makes the duration check fail if GetTimes writes nothing.
    double position = -1, duration = -1;
    graph->GetTimes(&position, &duration);
    Check(duration > 1.5 && duration < 6.0, "GetTimes: duration in seconds", static_cast<long>(duration * 1000));
    Check(WaitFor([&] { return graph->GetState() == Stopped; }, 30000), "it plays to its end", graph->GetState());
    graph->GetTimes(&position, &duration);
    // Allows half a second of slack: with a duration of 3.0 s the position must be above 2.5 s.
    Check(position > duration - 0.5, "the sound clock reached the end (ms)", static_cast<long>(position * 1000));
    // These counts cover one run only if the caller hands them over at zero, as Playback does
    // before its second open.
    Check(callback.frames.Get() > 20, "pictures reached the host", callback.frames.Get());
    Check(callback.positions.Get() > 20, "positions reached the host", callback.positions.Get());
    Check(callback.videoWidth.Get() > 0 && callback.videoHeight.Get() > 0, "OnVideoSize", callback.videoWidth.Get());
}

void Playback(const Exports& dll, const char* clip) {
    HostCallback callback;
    IMediaGraph* graph = dll.create();
    if (!Check(graph != nullptr, "CreateMediaGraph")) return;
    graph->Init(&callback);
    Check(graph->IsRunning(), "IsRunning after Init");

    Check(graph->OpenFile(clip) >= 1, "OpenFile queues the open");
    PlayToEnd(graph, callback, "OpenFile");

    // Volume: each volume set reads back (DirectSound has the buffer).
    int volume = -7;
    bool mute = false;
    graph->SetVolume(50, &mute);
    // volume starts at -7, so the check cannot pass unless GetVolume really writes 50.
    graph->GetVolume(&volume);
    Check(volume == 50, "SetVolume(50) reads back", volume);

    // Seek back in and play again from there.
    const long framesBefore = callback.frames.Get();
    Check(graph->Seek(1.0) >= 1, "Seek queues");
    Check(WaitFor([&] { return callback.lastPositionMs.Get() >= 1000 && graph->GetState() == Playing; }, 10000),
          "the seek lands at 1 s and plays", callback.lastPositionMs.Get());
    // The wait above also asks for Playing, because the engine was Stopped after the first run and
    // this one would otherwise end too early.
    Check(WaitFor([&] { return graph->GetState() == Stopped; }, 30000), "after the seek it plays to its end");
    Check(callback.frames.Get() > framesBefore + 10, "pictures after the seek", callback.frames.Get() - framesBefore);

    // A source of the host's own, with a real virtual destructor.
    g_sourcesDestroyed.Set(0);
    // On the heap because the engine takes it over: its Release deletes the object, so the host
    // does not.
    auto* source = new HostFileSource;
    if (Check(source->Open(clip, 3) == 0, "the host's source opens")) {
        // Without this reset PlayToEnd would take the OnOpened of the OpenFile run for the new
        // one, and the old pictures and positions would satisfy its checks.
        callback.opened.Set(0);
        callback.frames.Set(0);
        callback.positions.Set(0);
        Check(graph->OpenSource(source, &callback) >= 1, "OpenSource queues the open");
        PlayToEnd(graph, callback, "OpenSource");
        Check(callback.openedSource.Get() == reinterpret_cast<long>(source), "OnOpened names the host's source");
        // The same callback went to both Init and OpenSource; being told through each would make
        // this 2.
        Check(callback.opened.Get() == 1, "one OnOpened for the Init callback", callback.opened.Get());
    }
    graph->Close(7);
    // Read with no wait, so OnClosed must have run by the time Close returns. The same holds for
    // OnQuit and RequestQuit below.
    Check(callback.closedCookie.Get() == 7, "Close(7) notifies OnClosed(7)", callback.closedCookie.Get());
    graph->RequestQuit();
    Check(callback.quits.Get() == 1 && !graph->IsRunning(), "RequestQuit");
    graph->Release();
    // Closing the media gave the source back through Release, whose delete
    // ran the host's destructor.
    Check(g_sourcesDestroyed.Get() == 1, "the engine released the host's source", g_sourcesDestroyed.Get());
    // callback is a local, so its destructor runs when Playback returns; a count above 0 here
    // would mean that the engine had destroyed it.
    Check(callback.destroyed.Get() == 0, "the engine never destroys the host's callback");

    // Slot 0 of the library's own object, called as this compiler calls a
    // virtual destructor: the engine is destroyed and freed.
    IMediaGraph* idle = dll.create();
    if (Check(idle != nullptr, "a second engine")) {
        Check(idle->GetState() == Stopped && idle->GetMediaType() == 0, "a new engine answers");
        // Under this ABI the one virtual call both destroys and frees, so the memory goes back
        // through the library's code and not through the operator delete above.
        delete idle;
        Check(true, "delete through slot 0 returned");
    }
}

bool SameBytes(const uint8_t* a, const uint8_t* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

void Thumbnails(const Exports& dll, const char* clip) {
    Print("  thumbnails\n");
    uint8_t* data = nullptr;
    int size = 0;
    Check(dll.withFile(nullptr, &data, &size) == -1, "GetPreviewDataWithFile(null) is -1");
    Check(dll.gather(nullptr, &data, &size) == -1, "GatherPreviewBmpData(null) is -1");
    const int r = dll.withFile(clip, &data, &size);
    if (!Check(r == 0, "GetPreviewDataWithFile", r)) return;
    // The size is tested first, so data is not read unless the expected bytes were reported.
    Check(size == 57654 && data[0] == 'B' && data[1] == 'M', "a 57654-byte BMP", size);
    // The next call is expected to reuse the library's buffer. Without a copy, the comparison
    // below would set that buffer against itself and pass whatever it held.
    uint8_t* copy = static_cast<uint8_t*>(operator new(57654));
    memcpy(copy, data, 57654);

    HostFileSource source;
    if (!Check(source.Open(clip, 3) == 0, "the host's source opens for a thumbnail")) return;
    uint8_t* again = nullptr;
    int againSize = 0;
    const int r2 = dll.gather(&source, &again, &againSize);
    Check(r2 == 0 && againSize == 57654, "GatherPreviewBmpData over the host's source", r2);
    Check(again == data && SameBytes(copy, again, 57654), "the same thumbnail in the same buffer");
    operator delete(copy);
}

}  // namespace

// With no C runtime there is no argc or argv and no caller to return to: the arguments are cut
// from the raw command line, and every path ends in ExitProcess.
extern "C" void __cdecl HostMain() {
    char line[2048];
    const char* command = GetCommandLineA();
    int n = 0;
    while (command[n] && n < 2047) line[n] = command[n], ++n;
    line[n] = 0;
    // Room for one word more than is wanted: a surplus argument makes the count 4 and brings up
    // the usage text instead of being dropped unnoticed.
    char* args[4];
    if (SplitArgs(line, args, 4) != 3) {
        Print("usage: msvc_abi_host DLL CLIP\n");
        ExitProcess(2);
    }
    HMODULE module = LoadLibraryA(args[1]);
    if (!Check(module != nullptr, "LoadLibraryA")) ExitProcess(1);
    Exports dll;
    dll.create = reinterpret_cast<decltype(dll.create)>(GetProcAddress(module, "CreateMediaGraph"));
    dll.gather = reinterpret_cast<decltype(dll.gather)>(GetProcAddress(module, "GatherPreviewBmpData"));
    dll.withFile = reinterpret_cast<decltype(dll.withFile)>(GetProcAddress(module, "GetPreviewDataWithFile"));
    // GetProcAddress gives null for a missing name, so all three are checked before the first call
    // through them.
    if (!Check(dll.create && dll.gather && dll.withFile, "the three undecorated exports")) ExitProcess(1);

    Thumbnails(dll, args[2]);
    Playback(dll, args[2]);

    PrintInt(g_passed);
    Print(" passed, ");
    PrintInt(g_failed);
    Print(" failed\n");
    ExitProcess(g_failed == 0 ? 0 : 1);
}
