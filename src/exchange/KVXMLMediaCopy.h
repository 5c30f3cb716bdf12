#pragma once

class KVMediaService;

// Runs one copy of a media service to its end or its time-out. The service
// signals the end from its worker thread, so the wait is in place before the
// copy starts; a copy that outlives the wait is abandoned.
class KVXMLMediaCopy
{
public:
    // True when the copy ended in time and wrote its whole destination.
    static bool run(KVMediaService& service, int timeoutMilliseconds);
};
