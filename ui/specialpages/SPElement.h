// One entry of the special-pages list: a front or back cover, sheets inserted after a page, or a range of pages
// printed on other paper. The element keeps the option names chosen for it, its custom size, its page numbers
// and its selection state, and produces the three texts of its list-view row (pages, kind, details).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "ui/specialpages/SPName.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

// Kinds of special pages.
enum SPElementKind : int {
    kSPFrontCover = 1,
    kSPBackCover = 2,
    kSPInsert = 3,
    kSPException = 4,
};

// The item state of a selected row.
constexpr int kSPSelected = 2;

// The option names an element holds, each in its slot; a kind without the field keeps it empty.
enum SPNameField : int {
    kSPCoverOptionName,
    kSPPaperSizeName,
    kSPPaperColorName,
    kSPPaperTypeName,
    kSPCoverPrintingName,
    kSPInsertOptionName,
    kSPExceptionDuplexName,
    kSPTray8InserterName,
    kSPUnitsName,
    kSPNameFieldCount,
};
static_assert(kSPNameFieldCount <= SPName::kCodeSlots);

class CSPElement {
public:
    CSPElement(SPName paperSize, SPName paperColor, SPName paperType, SPName units, int customLength, int customWidth,
               int kind, int itemState);
    virtual ~CSPElement() = default;

    // Elements come and go by the hundred (every load, undo snapshot and edit of a long list): the memory of
    // those that went is kept, by thread, for the next ones.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    virtual int GetKind() const { return kind_; }
    // The option names; an empty name for a field the kind does not have. The references stay valid until the
    // field is set or the element goes.
    virtual const std::string& GetCoverOption() const { return names_[kSPCoverOptionName].Text(); }
    virtual const std::string& GetPaperSize() const { return names_[kSPPaperSizeName].Text(); }
    virtual const std::string& GetPaperColor() const { return names_[kSPPaperColorName].Text(); }
    virtual const std::string& GetPaperType() const { return names_[kSPPaperTypeName].Text(); }
    virtual const std::string& GetCoverPrintingOption() const { return names_[kSPCoverPrintingName].Text(); }
    virtual const std::string& GetInsertOption() const { return names_[kSPInsertOptionName].Text(); }
    virtual const std::string& GetExceptionDuplex() const { return names_[kSPExceptionDuplexName].Text(); }
    virtual const std::string& GetTray8Inserter() const { return names_[kSPTray8InserterName].Text(); }
    virtual int GetCustomLength() const { return customLength_; }
    virtual int GetCustomWidth() const { return customWidth_; }
    virtual const std::string& GetUnits() const { return names_[kSPUnitsName].Text(); }
    virtual int GetQuantity() const { return -1; }
    virtual int GetInsertPage() const { return -1; }
    virtual int GetFirstPage() const { return -1; }
    virtual int GetLastPage() const { return -1; }
    // The texts of the row's three columns.
    virtual std::u16string GetPageText(Qvpf::IDataMgr* dataMgr) const;
    virtual std::u16string GetKindText(Qvpf::IDataMgr* dataMgr) const;
    virtual std::u16string GetDetailsText(Qvpf::IDataMgr* dataMgr) const;
    virtual int GetItemState() const { return itemState_; }
    virtual void SetItemState(int state) { itemState_ = state; }
    virtual void SetFirstPage(int /*page*/) {}
    virtual void SetLastPage(int /*page*/) {}
    virtual void SetInsertPage(int /*page*/) {}
    virtual void SetQuantity(int /*quantity*/) {}
    virtual void SetPaperSize(const SPName& size) { names_[kSPPaperSizeName] = size; }
    virtual void SetPaperColor(const SPName& color) { names_[kSPPaperColorName] = color; }
    virtual void SetPaperType(const SPName& type) { names_[kSPPaperTypeName] = type; }
    virtual void SetExceptionDuplex(const SPName& /*duplex*/) {}
    virtual void SetCoverPrintingOption(const SPName& /*option*/) {}
    virtual void SetInsertOption(const SPName& /*option*/) {}
    virtual void SetTray8Inserter(const SPName& /*option*/) {}
    virtual void SetUnits(const SPName& units) { names_[kSPUnitsName] = units; }
    virtual void SetCustomLength(int length) { customLength_ = length; }
    virtual void SetCustomWidth(int width) { customWidth_ = width; }
    virtual int NoOperation() { return 0; }
    // True when the other element is null, of another kind, or differs in a field; the item state is never
    // compared.
    virtual bool IsDifferent(const CSPElement* other) const;
    // A new element of the same class with every field copied, the item state included; the caller owns it.
    virtual CSPElement* Clone() const = 0;

    // The name in a slot, as the getters give its text.
    const SPName& Name(SPNameField field) const { return names_[field]; }

    // The custom size as shown: width x length with the unit word, the decimal point as "DecimalComma" holds.
    static std::u16string FormatCustomSizeText(int customWidth, int customLength, const std::string& units,
                                               Qvpf::IDataMgr* dataMgr);

    // The paper part of a details text: the paper size (or custom size), colour and type.
    std::u16string PaperText(Qvpf::IDataMgr* dataMgr) const;

protected:
    // The empty name of the fields a kind does not have.
    static const std::string& NoOption();
    // The fields every kind compares.
    bool IsPaperDifferent(const CSPElement& other) const;
    void SetName(SPNameField field, const SPName& name) { names_[field] = name; }

private:
    SPName names_[kSPNameFieldCount];
    int customLength_;
    int customWidth_;
    int kind_;
    int itemState_;
};

// The position number of an index-tab paper in parentheses ("NumberInSequence"), or an empty text for other
// paper types.
std::u16string GetTabNumberText(Qvpf::IDataMgr* dataMgr, const std::string& paperType);

// Whether two texts of length n are equal. Option names are short: up to 16 bytes they are compared as two
// overlapping words, which costs less than a library call.
inline bool SPSameBytes(const char* a, const char* b, size_t n)
{
    if (n >= 8 && n <= 16) {
        uint64_t a1, b1, a2, b2;
        std::memcpy(&a1, a, 8);
        std::memcpy(&b1, b, 8);
        std::memcpy(&a2, a + n - 8, 8);
        std::memcpy(&b2, b + n - 8, 8);
        return a1 == b1 && a2 == b2;
    }
    if (n >= 4 && n < 8) {
        uint32_t a1, b1, a2, b2;
        std::memcpy(&a1, a, 4);
        std::memcpy(&b1, b, 4);
        std::memcpy(&a2, a + n - 4, 4);
        std::memcpy(&b2, b + n - 4, 4);
        return a1 == b1 && a2 == b2;
    }
    if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}

// Blocks of kSPNodeBlockSize bytes for the nodes of element lists, from and back to the thread's waiting blocks
// (any thread may give back a block another took).
constexpr size_t kSPNodeBlockSize = 32;
void* SPTakeNodeBlock();
void SPGiveNodeBlock(void* block);

// The allocator of element lists: single nodes that fit a block come from the waiting blocks, anything else from
// the heap. It has no state, so lists using it splice into each other.
template <typename T>
struct SPNodeAllocator {
    using value_type = T;
    SPNodeAllocator() = default;
    template <typename U>
    SPNodeAllocator(const SPNodeAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n == 1 && sizeof(T) <= kSPNodeBlockSize && alignof(T) <= alignof(std::max_align_t))
            return static_cast<T*>(SPTakeNodeBlock());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* block, size_t n) noexcept
    {
        if (n == 1 && sizeof(T) <= kSPNodeBlockSize && alignof(T) <= alignof(std::max_align_t))
            SPGiveNodeBlock(block);
        else std::allocator<T>().deallocate(block, n);
    }
    template <typename U>
    bool operator==(const SPNodeAllocator<U>&) const noexcept
    {
        return true;
    }
};

// Display-name helpers of the special-pages texts: empty when the name cannot be had.
std::u16string SPOptionDisplayName(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& option);
std::u16string SPFeatureDisplayName(Qvpf::IDataMgr* dataMgr, const std::string& feature);
std::u16string SPDescriptionString(Qvpf::IDataMgr* dataMgr, unsigned id);

}  // namespace Qvui
