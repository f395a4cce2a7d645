#pragma once

// What a demultiplexer tells the object that made it. The engine implements
// it; a demultiplexer without an owner tells nobody.
class MediaDemuxOwner {
public:
    // Called from ReadPacket when libavformat reports the end of the input,
    // and for each read once reads have kept failing (a source that broke off).
    virtual void OnDemuxEndOfStream() = 0;

protected:
    ~MediaDemuxOwner() = default;
};
