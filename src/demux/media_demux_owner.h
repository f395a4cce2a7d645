#pragma once
// What a demultiplexer tells the object that made it. The engine implements
// it; a demultiplexer without an owner tells nobody.
class MediaDemuxOwner {
public:
    // Called from ReadPacket when libavformat reports the end of the input,
    // and for each read once reads have kept failing (a source that broke off).
    virtual void OnDemuxEndOfStream() = 0;
    // Asked on the reading thread, inside libavformat's calls: true once
    // nothing the demultiplexer does is wanted any more (the engine is
    // ending), so that an open or a read stops at once.
    virtual bool DemuxCancelled() { return false; }

protected:
    ~MediaDemuxOwner() = default;
};
