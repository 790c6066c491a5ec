// An item table read back from printer data: the blob's header and items are judged against a fixed description,
// and a table that passes has its values read and written through its value objects in a block of exactly the
// size it claims. The same bytes are also handed over as a previous layout. Nothing may read past a block.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "framework/settings/Preservation.h"
#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"

namespace {

constexpr char kDescription[] =
    "*Feature: Pick\n{\n*OEMDataType: OEMDM\n*InputType: PickOne\n*DataType: BYTE\n*Option: A\n"
    "*Option: B\n{\n*Value: 7\n}\n}\n"
    "*Feature: Text\n{\n*OEMDataType: OEMDM\n*DataType: STR(8)\n*DefaultOption: t\n}\n"
    "*Feature: Chars\n{\n*OEMDataType: OEMDM\n*DataType: CHAR(4)\n*DefaultOption: c\n}\n"
    "*Feature: Bytes\n{\n*OEMDataType: OEMDM\n*DataType: BYTE(3)\n*DefaultOption: 010203\n}\n"
    "*Feature: Real\n{\n*OEMDataType: OEMDM\n*DataType: DOUBLE\n*DefaultOption: 1.5\n}\n"
    "*Feature: Number\n{\n*OEMDataType: OEMDM\n*DefaultOption: 3\n}\n";

Qvpf::CDeviceDescription_PlugIn_bin* Description()
{
    static Qvpf::CDeviceDescription_PlugIn_bin* description = [] {
        const std::u16string path = qvfuzz::WriteInputFile("model.dxd",
                                                           reinterpret_cast<const uint8_t*>(kDescription),
                                                           sizeof(kDescription) - 1);
        Qvpf::CDxdTree tree(path);
        return new Qvpf::CDeviceDescription_PlugIn_bin(Qvpf::BuildBinaryImage(tree.GetRoot()));
    }();
    return description;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Qvpf::CDeviceDescription_PlugIn_bin* description = Description();
    std::vector<BYTE> blob(data, data + size);
    std::vector<Qvpf::PreservationItem> items;
    DWORD valuesSize = 0;
    if (Qvpf::ParseItemBlob(blob.data(), static_cast<DWORD>(blob.size()), &items) &&
        Qvpf::CheckStoredItems(description, items, &valuesSize)) {
        // A block of exactly the claimed size, filled from the input, so that any read past it is seen.
        auto block = std::make_unique<BYTE[]>(valuesSize ? valuesSize : 1);
        for (DWORD i = 0; i < valuesSize; ++i) block[i] = size ? data[i % size] : 0;
        for (const Qvpf::PreservationItem& item : items) {
            auto value = Qvpf::MakeValueObject(item, description);
            const char* text = nullptr;
            if (value->GetValue(block.get(), &text) && text) value->SetValue(block.get(), text);
            std::string fallback;
            value->GetDefaultText(&fallback);
            value->SetValue(block.get(), fallback.c_str());
            value->SetValue(block.get(), "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
        }
    }

    // The same bytes as the previous layout of a device-settings area, with as many names as it may hold.
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> list;
        for (const char* name : {"Pick", "Text", "Chars", "Bytes", "Real", "Number"}) {
            list.push_back(Qvpf::Utf8ToWide(Qvpf::EncodeSecureText(name, Qvpf::kDefaultSecureTextKey)));
        }
        return list;
    }();
    for (size_t count = 1; count <= names.size(); ++count) {
        Qvpf::CPreservation area;
        std::vector<std::u16string> some(names.begin(), names.begin() + count);
        if (!area.BuildPreviousLayout(description, some, blob.data(), static_cast<DWORD>(blob.size()))) continue;
        const DWORD previous = area.GetPreviousValuesSize();
        auto block = std::make_unique<BYTE[]>(previous ? previous : 1);
        std::memset(block.get(), 0x41, previous);
        for (const char* name : {"Pick", "Text", "Chars", "Bytes", "Real", "Number"}) {
            if (Qvpf::CFeatureOnDevmode* value = area.FindPreviousValueObject(name)) {
                const char* text = nullptr;
                value->GetValue(block.get(), &text);
            }
        }
    }
    return 0;
}
