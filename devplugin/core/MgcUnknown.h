// The root interface of the logging objects (loggers, log sessions, sinks) and their interface ids.
// Objects are not reference-counted: destroy deletes them, and only their owner calls it.
#pragma once

inline constexpr char kMgcIidUnknown[] = "da74598a-9178-43c9-86c6-cee9988f1b7f";
inline constexpr char kMgcIidLogger[] = "5fe5b960-6b6f-11d5-82ea-00e02941dfe1";
inline constexpr char kMgcIidLoggerControl[] = "d638c730-6b6f-11d5-82ea-00e02941dfe1";
inline constexpr char kMgcIidLogSession[] = "a1fc9560-6b6f-11d5-82ea-00e02941dfe1";
inline constexpr char kMgcIidLogSession2[] = "34430190-6b77-11d5-82ea-00e02941dfe1";
inline constexpr char kMgcIidLogSink[] = "13102460-7602-11d5-82f1-00e02941dfe1";
inline constexpr char kMgcIidFileLogSink[] = "2fb9f6c0-7602-11d5-82f1-00e02941dfe1";

class IMgcUnknown {
public:
    // Compares id byte for byte, NUL included, with the ids the class implements. On a match stores the
    // interface pointer in *out and answers 0; an unknown id stores null and answers -4; a null id or
    // out answers -2.
    virtual int query_interface(const char* id, void** out) = 0;
    // Extension entry; answers -5 in every class of the system.
    virtual int command(int code, void* data) = 0;
    // Deletes the object; objects owned by the log manager and the static null sinks ignore it.
    virtual void destroy() = 0;

protected:
    virtual ~IMgcUnknown() = default;
};

// Byte comparison of two interface ids, terminating NUL included.
bool mgc_iid_equals(const char* a, const char* b);
