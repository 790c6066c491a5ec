// Print files are what the test oracle reads from the render plug-in and from people: the decoder checks every
// operand, count and record against the data, and decodes each image's pixels within what its data allow.
#include <string_view>

#include "host/rkq/Image.h"
#include "host/rkq/Stream.h"

namespace {

class Reader : public qvrkq::StreamHandler {
public:
    explicit Reader(const uint8_t* data) : data_(data) {}
    void HeaderLine(std::string_view) override {}
    void IdLine(std::string_view) override {}
    void TrailerLine(std::string_view) override {}
    void Op(const qvrkq::Operator& op) override
    {
        if (!op.image || op.image->sourceFlag != 2) return;
        try {
            qvrkq::ImagePixels px = qvrkq::DecodeImagePixels(*op.image, data_);
            if (px.bytes.size() != px.rowBytes * px.height) __builtin_trap();
        } catch (const qvrkq::DecodeError&) {
        }
    }

private:
    const uint8_t* data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader reader(data);
    try {
        qvrkq::DecodeStream(data, size, reader);
    } catch (const qvrkq::DecodeError& e) {
        if (e.Offset() > size) __builtin_trap();
    }
    return 0;
}
