/*
 * Gives the special-pages elements their common base: recycled memory, the paper fields with their
 * comparison, and the text that describes the paper. Allocation goes through ThreadBlocks to the
 * calling thread's block lists, with the heap as fallback. For a details text, PaperText asks the
 * data manager for display names and adds the custom size or tab number where the option names
 * call for it. A failed lookup or a null data manager yields an empty piece instead of an error.
 */
#include "ui/specialpages/SPElement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_SP_POISON_BLOCKS 1
#endif
#endif
#if !defined(QV_SP_POISON_BLOCKS) && defined(__SANITIZE_ADDRESS__)
// Clang reports the address sanitizer through __has_feature, GCC through this macro. The test
// above is nested because a compiler without __has_feature could not parse the call.
#define QV_SP_POISON_BLOCKS 1
#endif
#if QV_SP_POISON_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

#include "framework/description/DeviceDescription.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"

namespace Qvui {

namespace {

constexpr unsigned kCustomColorPrefix = 54444;
constexpr unsigned kCustomTypePrefix = 54445;

// One number formatted into a bounded buffer.
std::string Format(const char* format, double value)
{
    char buffer[256] = {};
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

// Tenths of a millimetre to hundredths of an inch, rounded half away from zero.
int TenthMmToHundredthInch(int value)
{
    // Counts thousandths of an inch first, then rounds to hundredths: 2100 (210.0 mm) gives 8267,
    // plus 5 is 8272, so 827, shown as 8.27. The wide type keeps the product and the magnitude of
    // the smallest int from overflowing.
    const long long magnitude = (std::llabs(static_cast<long long>(value)) * 1000 / 254 + 5) / 10;
    return static_cast<int>(value < 0 ? -magnitude : magnitude);
}

// Memory for elements and for the nodes of the lists that hold them. Every block of one kind has the same size;
// freed blocks wait in the freeing thread's list (up to a bound) for the next one. Sanitizer builds keep waiting
// blocks poisoned, so that a use after free is still reported.
constexpr size_t kBlockSize = 256;
// The bounds count waiting blocks, not those in use: per thread at most 2048 x 256 bytes (512 KiB)
// for elements and 4096 x 32 bytes (128 KiB) for nodes.
constexpr size_t kMaxWaitingBlocks = 2048;
constexpr size_t kMaxWaitingNodes = 4096;

// A last-in, first-out stack of raw blocks. It has no lock, so one list must stay with one thread;
// the blocks themselves may come from another thread, since they are plain heap memory of the same
// size.
class BlockList {
public:
    BlockList(size_t blockSize, size_t maxWaiting) : blockSize_(blockSize), maxWaiting_(maxWaiting) {}
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;
    ~BlockList()
    {
        for (void* block : waiting_) {
            Unpoison(block);
            ::operator delete(block);
        }
    }
    void* Take()
    {
        if (waiting_.empty()) return ::operator new(blockSize_);
        void* block = waiting_.back();
        waiting_.pop_back();
        // The caller constructs an object here next, which a sanitizer build would report if the
        // block were still poisoned.
        Unpoison(block);
        return block;
    }
    void Give(void* block)
    {
        if (waiting_.size() >= maxWaiting_) {
            ::operator delete(block);
            return;
        }
        waiting_.push_back(block);
        Poison(block);
    }

private:
    void Poison([[maybe_unused]] void* block) const
    {
#if QV_SP_POISON_BLOCKS
        ASAN_POISON_MEMORY_REGION(block, blockSize_);
#endif
    }
    void Unpoison([[maybe_unused]] void* block) const
    {
#if QV_SP_POISON_BLOCKS
        ASAN_UNPOISON_MEMORY_REGION(block, blockSize_);
#endif
    }

    const size_t blockSize_;
    const size_t maxWaiting_;
    std::vector<void*> waiting_;
};

// The thread's lists, made on first use and freed when the thread ends. Blocks freed later in the thread's end
// (a list held by a static object) go straight back to the heap.
struct ThreadBlockLists {
    BlockList elements{kBlockSize, kMaxWaitingBlocks};
    BlockList nodes{kSPNodeBlockSize, kMaxWaitingNodes};
};

// Both variables are trivially destructible, so they can still be read after the owner below is
// destroyed. The flag tells "not made yet" from "already freed"; without it, a late free would
// make new lists that nothing deletes.
thread_local ThreadBlockLists* t_blocks = nullptr;
thread_local bool t_blocksGone = false;

struct BlockListOwner {
    ~BlockListOwner()
    {
        delete t_blocks;
        t_blocks = nullptr;
        t_blocksGone = true;
    }
};

// Null only once the thread's owner has been destroyed; callers must then use the heap.
ThreadBlockLists* ThreadBlocks()
{
    if (!t_blocks && !t_blocksGone) {
        // Reaching this declaration registers the owner's destructor, which is what frees the
        // lists at thread end.
        thread_local BlockListOwner owner;
        t_blocks = new ThreadBlockLists;
    }
    return t_blocks;
}

}  // namespace

void* CSPElement::operator new(size_t size)
{
    if (size > kBlockSize) return ::operator new(size);
    ThreadBlockLists* blocks = ThreadBlocks();
    // The fallback also takes a full kBlockSize, not just size bytes, because the block may later
    // be given to a list that hands it out for a larger element.
    return blocks ? blocks->elements.Take() : ::operator new(kBlockSize);
}

void CSPElement::operator delete(void* block, size_t size)
{
    if (!block) return;
    // The virtual destructor makes size that of the actual class, so this test picks the same
    // branch as operator new did, and an oversized block never enters a list.
    ThreadBlockLists* blocks = size <= kBlockSize ? ThreadBlocks() : nullptr;
    if (blocks) blocks->elements.Give(block);
    else ::operator delete(block);
}

void* SPTakeNodeBlock()
{
    ThreadBlockLists* blocks = ThreadBlocks();
    return blocks ? blocks->nodes.Take() : ::operator new(kSPNodeBlockSize);
}

void SPGiveNodeBlock(void* block)
{
    ThreadBlockLists* blocks = ThreadBlocks();
    if (blocks) blocks->nodes.Give(block);
    else ::operator delete(block);
}

std::u16string SPOptionDisplayName(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& option)
{
    std::u16string name;
    // Clearing on failure drops whatever the call may have written; the two helpers below do the
    // same.
    if (!dataMgr || !dataMgr->GetOptionDisplayName(feature, option, &name)) name.clear();
    return name;
}

std::u16string SPFeatureDisplayName(Qvpf::IDataMgr* dataMgr, const std::string& feature)
{
    std::u16string name;
    if (!dataMgr || !dataMgr->GetFeatureDisplayName(feature, &name)) name.clear();
    return name;
}

std::u16string SPDescriptionString(Qvpf::IDataMgr* dataMgr, unsigned id)
{
    std::u16string text;
    if (!dataMgr || !dataMgr->LoadDescriptionString(id, &text)) text.clear();
    return text;
}

// Fills only the four paper slots; the rest start as empty names, and derived constructors set
// theirs with SetName.
CSPElement::CSPElement(SPName paperSize, SPName paperColor, SPName paperType, SPName units, int customLength,
                       int customWidth, int kind, int itemState)
    : customLength_(customLength), customWidth_(customWidth), kind_(kind), itemState_(itemState)
{
    names_[kSPPaperSizeName] = std::move(paperSize);
    names_[kSPPaperColorName] = std::move(paperColor);
    names_[kSPPaperTypeName] = std::move(paperType);
    names_[kSPUnitsName] = std::move(units);
}

// The reference outlives the temporary because an empty name points to the shared table's entry,
// which is never freed.
const std::string& CSPElement::NoOption() { return SPName().Text(); }

std::u16string CSPElement::GetPageText(Qvpf::IDataMgr* /*dataMgr*/) const { return {}; }
std::u16string CSPElement::GetKindText(Qvpf::IDataMgr* /*dataMgr*/) const { return {}; }
std::u16string CSPElement::GetDetailsText(Qvpf::IDataMgr* /*dataMgr*/) const { return {}; }

// A class that does not override this counts as changed in every comparison.
bool CSPElement::IsDifferent(const CSPElement* /*other*/) const { return true; }

// Units and custom dimensions count even when the paper size is not "SpecifySize", so two elements
// with the same named paper can still differ.
bool CSPElement::IsPaperDifferent(const CSPElement& other) const
{
    return !(names_[kSPPaperSizeName] == other.Name(kSPPaperSizeName)) ||
           !(names_[kSPPaperColorName] == other.Name(kSPPaperColorName)) ||
           !(names_[kSPPaperTypeName] == other.Name(kSPPaperTypeName)) ||
           !(names_[kSPUnitsName] == other.Name(kSPUnitsName)) || customLength_ != other.GetCustomLength() ||
           customWidth_ != other.GetCustomWidth();
}

std::u16string CSPElement::PaperText(Qvpf::IDataMgr* dataMgr) const
{
    std::u16string text;
    // Display names always come from the first-cover features, whatever the element.
    const std::string& paperSize = GetPaperSize();
    const std::string& paperColor = GetPaperColor();
    const std::string& paperType = GetPaperType();
    // Only "SpecifySize" uses the custom dimensions. The separators below are added even if a name
    // comes back empty, so the order size, colour, type stays readable.
    if (paperSize != "SpecifySize") text += SPOptionDisplayName(dataMgr, "SPPaperSize", paperSize);
    else text += FormatCustomSizeText(customWidth_, customLength_, GetUnits(), dataMgr);
    text += u", ";
    // Matches "Custom" anywhere in the option name; the prefix goes before the display name and
    // does not replace it.
    if (paperColor.find("Custom") != std::string::npos) text += SPDescriptionString(dataMgr, kCustomColorPrefix);
    text += SPOptionDisplayName(dataMgr, "SPPaperColor", paperColor);
    text += u", ";
    if (paperType.find("Custom") != std::string::npos) text += SPDescriptionString(dataMgr, kCustomTypePrefix);
    text += SPOptionDisplayName(dataMgr, "SPPaperType", paperType);
    text += GetTabNumberText(dataMgr, paperType);
    return text;
}

// Dimensions are in tenths of a millimetre: 2159 by 2794 gives "8.50 x 11.00 Inches" in inches and
// "215.9 x 279.4 mm" in millimetres, before the separator is replaced. Unknown units give an empty
// text.
std::u16string CSPElement::FormatCustomSizeText(int customWidth, int customLength, const std::string& units,
                                                Qvpf::IDataMgr* dataMgr)
{
    std::u16string comma;
    // A separator that cannot be read keeps the point, so that the digits stay apart.
    if (!dataMgr || FAILED(dataMgr->GetOption("DecimalComma", &comma)) || comma.empty()) comma = u".";
    std::string width, length, word;
    if (units == "Millimeter") {
        width = Format("%.1f", customWidth / 10.0);
        length = Format("%.1f", customLength / 10.0);
        word = "mm";
    } else if (units == "Inches") {
        width = Format("%.2f", TenthMmToHundredthInch(customWidth) / 100.0);
        length = Format("%.2f", TenthMmToHundredthInch(customLength) / 100.0);
        word = "Inches";
    } else if (units == "Point") {
        width = Format("%.0f", Qvpf::TenthMmToPoints(customWidth) / 1.0);
        length = Format("%.0f", Qvpf::TenthMmToPoints(customLength) / 1.0);
        word = "Points";
    } else {
        return {};
    }
    std::u16string text = Qvpf::Utf8ToWide(width + " x " + length + " " + word);
    // The first point and then the last one (the same one when there is only one).
    const size_t first = text.find(u'.');
    if (first != std::u16string::npos) text.replace(first, 1, comma);
    // Searched after the first replacement: with a comma, "210.0 x 297.0 mm" has become "210,0 x
    // 297.0 mm", so this finds the length's point. Point units have no decimals, and neither
    // search finds anything.
    const size_t last = text.rfind(u'.');
    if (last != std::u16string::npos) text.replace(last, 1, comma);
    return text;
}

std::u16string GetTabNumberText(Qvpf::IDataMgr* dataMgr, const std::string& paperType)
{
    static const char* const kTabTypes[] = {"Tab1", "Tab2", "Tab3", "Tab4", "Tab1Exception", "Tab2Exception"};
    bool tab = false;
    // Compares whole names, so a name that merely begins with "Tab1" does not match unless it is
    // listed.
    for (const char* name : kTabTypes) tab = tab || paperType == name;
    if (!tab || !dataMgr) return {};
    int number = 0;
    // A failed read shows 0 between the parentheses instead of dropping the number.
    if (FAILED(dataMgr->GetOption("NumberInSequence", &number))) number = 0;
    return SPFeatureDisplayName(dataMgr, "Parentheses_Left") + Qvpf::Utf8ToWide(std::to_string(number)) +
           SPFeatureDisplayName(dataMgr, "Parentheses_Right");
}

}  // namespace Qvui
