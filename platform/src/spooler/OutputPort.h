// Where a job's bytes go: a file (written whole when the document ends) or a raw TCP port.
#pragma once

#include <memory>
#include <string>

#include "win/types.h"

namespace qvp::spooler {

class OutputPort {
public:
    virtual ~OutputPort() = default;
    // A port name this spooler can print to: "host:port", "[v6-address]:port" or a file path.
    static bool IsValidPortName(const std::u16string& port);
    // Opens the target for one document; null with *error set when it cannot be opened.
    static std::unique_ptr<OutputPort> Open(const std::u16string& target, DWORD* error);
    // Answers false with *error set when the bytes could not be taken.
    virtual bool Write(const void* data, size_t size, DWORD* error) = 0;
    // Delivers the document; false with *error when it could not be delivered.
    virtual bool Finish(DWORD* error) = 0;
    // Drops the document: nothing of it remains at a file target.
    virtual void Abort() = 0;
    // The host path of the file that holds the document until it is delivered; empty when there is none.
    virtual std::string TempFile() const { return {}; }
    // After a failed Write or Finish: what went wrong and how much of the document the target is known to
    // have taken, as the job's status text; empty when there is nothing to say beyond the error code.
    virtual std::string FailureStatus() const { return {}; }
};

}  // namespace qvp::spooler
