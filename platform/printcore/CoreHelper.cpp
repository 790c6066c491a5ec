// The helper objects of the emulated cores: IPrintCoreHelperUni, IPrintCoreHelperPS and IPrintCoreUI2 over one
// CoreState. Every method runs under the state's lock and inside a guard: whatever fails inside the helper
// answers E_FAIL to the caller and leaves the state as it was.
#include "CoreHelper.h"
#include "FontSubstitutions.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "qvplatform/XmlDocument.h"
#include "win/debug.h"
#include "win/error.h"

namespace qvp::printcore {

namespace {

// Runs one helper call: under the lock, any exception becomes E_FAIL. State changes are made only after a call
// has computed everything it needs, so a failure leaves the helper usable.
template <class F>
HRESULT Guarded(CoreState& s, F&& f) noexcept
{
    try {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        if (s.faultNextCall.exchange(false)) throw std::runtime_error("fault injected into a core helper call");
        return f();
    } catch (...) {
        return E_FAIL;
    }
}

// --- options -------------------------------------------------------------------------------------------

// The selection of the caller's DEVMODE, or of the current one when none is given.
HRESULT ReadFrom(CoreState& s, const DEVMODEW* dm, DWORD cb, Selection* sel)
{
    if (!dm) return ReadSelection(*s.model, s.Current(), static_cast<DWORD>(s.devmode.size()), sel) ? S_OK : E_FAIL;
    return ReadSelection(*s.model, dm, cb, sel) ? S_OK : E_INVALIDARG;
}

std::string OptionText(const CoreModel& m, size_t fi, const Selection& sel)
{
    const CoreFeature& f = m.features[fi];
    if (f.keyword == "%CustomPageSize") return CustomSizeText(sel.custom);
    if (f.valueFeature) return std::to_string(sel.slots[fi]);
    return f.options[sel.slots[fi]].keyword;
}

// Sets one pair in the selection; E_INVALIDARG for an unknown feature or option.
HRESULT ApplyPair(const CoreModel& m, Selection& sel, PCSTR feature, PCSTR option, size_t* featureIndex)
{
    if (!feature || !option) return E_INVALIDARG;
    int fi = m.FindFeature(feature);
    if (fi < 0) return E_INVALIDARG;
    const CoreFeature& f = m.features[fi];
    *featureIndex = static_cast<size_t>(fi);
    if (f.keyword == "%CustomPageSize") return ParseCustomSize(m, option, sel.custom) ? S_OK : E_INVALIDARG;
    if (f.valueFeature) {
        char* end = nullptr;
        if (!*option || *option == '-') return E_INVALIDARG;
        unsigned long v = std::strtoul(option, &end, 10);
        if (*end || v < f.minValue || v > f.maxValue) return E_INVALIDARG;
        sel.slots[fi] = static_cast<DWORD>(v);
        return S_OK;
    }
    int oi = f.FindOption(option);
    if (oi < 0) return E_INVALIDARG;
    sel.slots[fi] = static_cast<DWORD>(oi);
    return S_OK;
}

// The constraints that the selection breaks, each as its two feature indexes.
std::vector<std::pair<size_t, size_t>> Broken(const CoreModel& m, const Selection& sel)
{
    std::vector<std::pair<size_t, size_t>> out;
    for (const auto& c : m.constraints)
        if (m.Matches(c, c.f1, sel.slots[c.f1], c.f2, sel.slots[c.f2])) out.push_back({c.f1, c.f2});
    return out;
}

bool BreaksAny(const CoreModel& m, const Selection& sel, size_t feature)
{
    for (const auto& c : m.constraints)
        if ((c.f1 == feature || c.f2 == feature) && m.Matches(c, c.f1, sel.slots[c.f1], c.f2, sel.slots[c.f2]))
            return true;
    return false;
}

// Checks the constraints after a change of the requested features; with resolve, the other feature of each
// broken constraint moves to its default, else to its first option that breaks nothing.
DWORD Settle(const CoreModel& m, Selection& sel, const std::vector<size_t>& requested, bool resolve)
{
    auto broken = Broken(m, sel);
    if (broken.empty()) return SETOPTIONS_RESULT_NO_CONFLICT;
    if (!resolve) return SETOPTIONS_RESULT_CONFLICT_REMAINED;
    auto isRequested = [&](size_t f) { return std::find(requested.begin(), requested.end(), f) != requested.end(); };
    bool changed = false;
    for (size_t round = 0; round <= m.features.size() && !broken.empty(); ++round) {
        bool progress = false;
        for (auto [f1, f2] : broken) {
            size_t victim = !isRequested(f2) ? f2 : !isRequested(f1) ? f1 : SIZE_MAX;
            if (victim == SIZE_MAX || m.features[victim].valueFeature) continue;
            const CoreFeature& f = m.features[victim];
            if (!BreaksAny(m, sel, victim)) continue;  // already settled by an earlier change this round
            std::vector<size_t> order{f.defaultIndex};
            for (size_t i = 0; i < f.options.size(); ++i)
                if (i != f.defaultIndex) order.push_back(i);
            DWORD before = sel.slots[victim];
            for (size_t o : order) {
                sel.slots[victim] = static_cast<DWORD>(o);
                if (!BreaksAny(m, sel, victim)) break;
            }
            if (BreaksAny(m, sel, victim)) {
                sel.slots[victim] = before;
            } else if (sel.slots[victim] != before) {
                changed = progress = true;
            }
        }
        broken = Broken(m, sel);
        if (!progress) break;
    }
    if (!broken.empty()) return SETOPTIONS_RESULT_CONFLICT_REMAINED;
    return changed ? SETOPTIONS_RESULT_CONFLICT_RESOLVED : SETOPTIONS_RESULT_NO_CONFLICT;
}

HRESULT SetPairs(CoreState& s, DEVMODEW* dm, DWORD cb, bool resolve,
                 const std::vector<std::pair<const char*, const char*>>& pairs, DWORD* written, DWORD* result)
{
    if (written) *written = 0;
    const CoreModel& m = *s.model;
    Selection sel;
    if (HRESULT hr = ReadFrom(s, dm, cb, &sel); FAILED(hr)) return hr;
    DEVMODEW* target = dm ? dm : s.Current();
    DWORD targetSize = dm ? cb : static_cast<DWORD>(s.devmode.size());
    if (target->dmDriverExtra < CorePartSize(m)) return E_INVALIDARG;
    // Every pair is checked before anything is written: an unknown feature or option changes nothing.
    std::vector<size_t> requested;
    for (const auto& [f, o] : pairs) {
        size_t fi = 0;
        if (HRESULT hr = ApplyPair(m, sel, f, o, &fi); FAILED(hr)) return hr;
        requested.push_back(fi);
    }
    DWORD res = Settle(m, sel, requested, resolve);
    if (!WriteSelection(m, target, targetSize, sel)) return E_INVALIDARG;
    if (written) *written = static_cast<DWORD>(pairs.size());
    if (result) *result = res;
    return S_OK;
}

// Options of a feature that a constraint rules out under the selection, and the pairs that do it.
std::vector<size_t> ConstrainedOptions(const CoreModel& m, const Selection& sel, size_t fi)
{
    std::vector<size_t> out;
    const CoreFeature& f = m.features[fi];
    for (size_t oi = 0; oi < f.options.size() && !f.valueFeature; ++oi)
        for (const auto& c : m.constraints) {
            size_t other = c.f1 == fi ? c.f2 : c.f2 == fi ? c.f1 : SIZE_MAX;
            if (other == SIZE_MAX || other == fi) continue;
            if (m.Matches(c, fi, static_cast<DWORD>(oi), other, sel.slots[other])) {
                out.push_back(oi);
                break;
            }
        }
    return out;
}

std::vector<size_t> Reasons(const CoreModel& m, const Selection& sel, size_t fi, size_t oi)
{
    std::vector<size_t> out;
    for (const auto& c : m.constraints) {
        size_t other = c.f1 == fi ? c.f2 : c.f2 == fi ? c.f1 : SIZE_MAX;
        if (other == SIZE_MAX || other == fi) continue;
        if (m.Matches(c, fi, static_cast<DWORD>(oi), other, sel.slots[other]) &&
            std::find(out.begin(), out.end(), other) == out.end())
            out.push_back(other);
    }
    return out;
}

// --- attributes ------------------------------------------------------------------------------------------

struct Answer {
    DWORD type = kADT_UNKNOWN;
    std::vector<BYTE> data;
};

template <class T>
Answer Typed(DWORD type, const T& v)
{
    Answer a;
    a.type = type;
    a.data.resize(sizeof(T));
    std::memcpy(a.data.data(), &v, sizeof(T));
    return a;
}

Answer Ascii(const std::string& s)
{
    Answer a;
    a.type = kADT_ASCII;
    a.data.assign(s.begin(), s.end());
    a.data.push_back(0);
    return a;
}

Answer Unicode(const std::u16string& s)
{
    Answer a;
    a.type = kADT_UNICODE;
    a.data.resize((s.size() + 1) * sizeof(WCHAR), 0);
    std::memcpy(a.data.data(), s.data(), s.size() * sizeof(WCHAR));
    return a;
}

std::string Unquoted(const std::string& v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

// A GPD entry's value as the Unidrv core types it: pairs as sizes, TRUE/FALSE as BOOL, numbers as INT.
Answer GpdValue(const std::string& v)
{
    long a = 0, b = 0;
    if (v.rfind("PAIR(", 0) == 0 && std::sscanf(v.c_str(), "PAIR(%ld ,%ld )", &a, &b) == 2) {
        SIZE sz{static_cast<LONG>(a), static_cast<LONG>(b)};
        return Typed(kADT_SIZE, sz);
    }
    if (v == "TRUE" || v == "FALSE") return Typed<BOOL>(kADT_BOOL, v == "TRUE");
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (!v.empty() && !*end && n >= INT32_MIN && n <= INT32_MAX) return Typed<INT>(kADT_INT, static_cast<INT>(n));
    return Ascii(Unquoted(v));
}

HRESULT GlobalAttribute(const CoreModel& m, const std::string& name, Answer* out)
{
    auto it = m.globals.find(name);
    if (m.kind == CoreKind::Unidrv) {
        if (it == m.globals.end()) return E_INVALIDARG;
        *out = GpdValue(it->second);
        return S_OK;
    }
    if (name == "LanguageLevel" || name == "FreeVM") {
        if (it == m.globals.end()) return E_INVALIDARG;
        *out = Typed<DWORD>(kADT_DWORD, static_cast<DWORD>(std::strtoul(Unquoted(it->second).c_str(), nullptr, 10)));
        return S_OK;
    }
    if (name == "ColorDevice") {
        *out = Typed<BOOL>(kADT_BOOL, it != m.globals.end() && it->second == "True");
        return S_OK;
    }
    if (it == m.globals.end()) return E_INVALIDARG;
    *out = Ascii(Unquoted(it->second));
    return S_OK;
}

HRESULT FeatureAttribute(const CoreModel& m, PCSTR feature, const std::string& name, Answer* out)
{
    int fi = m.FindFeature(feature);
    if (fi < 0) return E_INVALIDARG;
    const CoreFeature& f = m.features[fi];
    if (name == "DisplayName") {
        *out = Unicode(f.displayName);
    } else if (name == "DefaultOption") {
        if (f.keyword == "%CustomPageSize") return E_INVALIDARG;
        *out = Ascii(f.valueFeature ? std::to_string(f.defaultValue) : f.options[f.defaultIndex].keyword);
    } else if (m.kind == CoreKind::PostScript && name == "OpenGroupType") {
        *out = Ascii(f.group == "InstallableOptions" ? f.group : std::string());
    } else if (m.kind == CoreKind::PostScript && name == "OpenUIType" && !f.synthetic) {
        *out = Ascii(f.uiType);
    } else if (m.kind == CoreKind::PostScript && name == "OrderDependency" && !f.synthetic) {
        *out = Ascii(f.order);
    } else if (auto it = f.keys.find(name); m.kind == CoreKind::Unidrv && it != f.keys.end()) {
        *out = GpdValue(it->second);
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT OptionAttribute(const CoreModel& m, PCSTR feature, PCSTR option, const std::string& name, Answer* out)
{
    int fi = m.FindFeature(feature);
    if (fi < 0) return E_INVALIDARG;
    const CoreFeature& f = m.features[fi];
    int oi = f.FindOption(option);
    if (oi < 0) return E_INVALIDARG;
    const CoreOption& o = f.options[oi];
    if (name == "DisplayName") {
        *out = Unicode(o.displayName);
        return S_OK;
    }
    if (m.kind == CoreKind::Unidrv) {
        auto it = o.keys.find(name);
        if (it == o.keys.end()) return E_INVALIDARG;
        *out = GpdValue(it->second);
        return S_OK;
    }
    if (name == "Invocation") {
        auto it = o.keys.find("Invocation");
        if (it == o.keys.end()) return E_INVALIDARG;
        out->type = kADT_BINARY;
        out->data.assign(it->second.begin(), it->second.end());
        return S_OK;
    }
    if (f.keyword == "PageSize") {
        if (name == "PaperDimension" && o.hasPaper) {
            *out = Typed(kADT_SIZE, o.paper);
            return S_OK;
        }
        if (name == "ImageableArea" && o.hasPaper) {
            *out = Typed(kADT_RECT, o.imageable);
            return S_OK;
        }
        if (name == "HWMargins" && m.custom.present) {
            *out = Typed(kADT_RECT, m.custom.hwMargins);
            return S_OK;
        }
        if (name == "ParamCustomPageSize" && o.keyword == "CustomPageSize" && m.custom.present) {
            out->type = kADT_CUSTOMSIZEPARAMS;
            out->data.resize(sizeof m.custom.params);
            std::memcpy(out->data.data(), m.custom.params, sizeof m.custom.params);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// --- MULTI_SZ ---------------------------------------------------------------------------------------------

// Reads a MULTI_SZ of cb bytes; false when a text runs past the end.
bool ReadMultiSz(PCSTR buf, DWORD cb, std::vector<std::string>* out)
{
    size_t i = 0;
    while (i < cb) {
        if (buf[i] == 0) return true;
        size_t start = i;
        while (i < cb && buf[i]) ++i;
        if (i >= cb) return false;
        out->emplace_back(buf + start, i - start);
        ++i;
    }
    return true;
}

HRESULT WriteMultiSz(const std::vector<std::string>& items, PSTR buf, DWORD cb, PDWORD needed)
{
    if (!needed) return E_INVALIDARG;
    size_t n = 1;
    for (const auto& s : items) n += s.size() + 1;
    n = std::max<size_t>(n, 2);
    *needed = static_cast<DWORD>(n);
    if (!buf || cb < n) return E_OUTOFMEMORY;
    size_t p = 0;
    for (const auto& s : items) {
        std::memcpy(buf + p, s.c_str(), s.size() + 1);
        p += s.size() + 1;
    }
    std::memset(buf + p, 0, n - p);
    return S_OK;
}

HRESULT CopyAnswer(const Answer& a, PDWORD type, PBYTE buf, DWORD cb, PDWORD needed)
{
    *type = a.type;
    *needed = static_cast<DWORD>(a.data.size());
    if (!buf || cb < a.data.size()) return E_OUTOFMEMORY;
    std::memcpy(buf, a.data.data(), a.data.size());
    return S_OK;
}

// --- the objects ------------------------------------------------------------------------------------------

class HelperBase {
public:
    explicit HelperBase(std::shared_ptr<CoreState> state) : state_(std::move(state)) {}
    virtual ~HelperBase() = default;
    CoreState& State() { return *state_; }

protected:
    std::shared_ptr<CoreState> state_;
    std::atomic<ULONG> refs_{1};
};

// The methods that both rendering helpers share.
template <class Interface>
class RenderHelper : public Interface, public HelperBase {
public:
    using HelperBase::HelperBase;

    // AddRef/Release as COM objects count references; the last Release frees the helper (not the core state,
    // which the core and its other helpers share).
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // Windows: the core's option of a feature in a DEVMODE or its current one; same here.
    HRESULT STDMETHODCALLTYPE GetOption(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureRequested,
                                        PCSTR* ppszOption) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!pszFeatureRequested || !ppszOption) return E_INVALIDARG;
            const CoreModel& m = *state_->model;
            int fi = m.FindFeature(pszFeatureRequested);
            if (fi < 0) return E_INVALIDARG;
            Selection sel;
            if (HRESULT hr = ReadFrom(*state_, pDevmode, cbSize, &sel); FAILED(hr)) return hr;
            const CoreFeature& f = m.features[fi];
            *ppszOption = f.valueFeature ? state_->Intern(OptionText(m, fi, sel))
                                         : f.options[sel.slots[fi]].keyword.c_str();
            return S_OK;
        });
    }

    // Windows: sets pairs with or without conflict resolution. Differs: the pairs are all checked first, so an
    // unknown one changes nothing (*pcPairsWritten 0).
    HRESULT STDMETHODCALLTYPE SetOptions(PDEVMODEW pDevmode, DWORD cbSize, BOOL bResolveConflicts,
                                         const PRINT_FEATURE_OPTION* pFOPairs, DWORD cPairs, PDWORD pcPairsWritten,
                                         PDWORD pdwResult) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (pcPairsWritten) *pcPairsWritten = 0;
            if (!pFOPairs || cPairs == 0) return E_INVALIDARG;
            std::vector<std::pair<const char*, const char*>> pairs;
            for (DWORD i = 0; i < cPairs; ++i) pairs.push_back({pFOPairs[i].pszFeature, pFOPairs[i].pszOption});
            return SetPairs(*state_, pDevmode, cbSize, bResolveConflicts != FALSE, pairs, pcPairsWritten, pdwResult);
        });
    }

    // Windows: the options of a feature ruled out by constraints under a DEVMODE; same here.
    HRESULT STDMETHODCALLTYPE EnumConstrainedOptions(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureKeyword,
                                                     PCSTR** pConstrainedOptionList, DWORD* pdwNumOptions) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!pszFeatureKeyword || !pConstrainedOptionList || !pdwNumOptions) return E_INVALIDARG;
            const CoreModel& m = *state_->model;
            int fi = m.FindFeature(pszFeatureKeyword);
            if (fi < 0) return E_INVALIDARG;
            Selection sel;
            if (HRESULT hr = ReadFrom(*state_, pDevmode, cbSize, &sel); FAILED(hr)) return hr;
            std::vector<const char*> list;
            for (size_t oi : ConstrainedOptions(m, sel, fi)) list.push_back(m.features[fi].options[oi].keyword.c_str());
            const auto& kept = *state_->lists.insert(std::move(list)).first;
            *pConstrainedOptionList = kept.empty() ? nullptr : const_cast<PCSTR*>(kept.data());
            *pdwNumOptions = static_cast<DWORD>(kept.size());
            return S_OK;
        });
    }

    // Windows: the feature/option pairs that rule an option out; same here.
    HRESULT STDMETHODCALLTYPE WhyConstrained(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureKeyword,
                                             PCSTR pszOptionKeyword, const PRINT_FEATURE_OPTION** ppFOConstraints,
                                             DWORD* pdwNumOptions) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!pszFeatureKeyword || !pszOptionKeyword || !ppFOConstraints || !pdwNumOptions) return E_INVALIDARG;
            const CoreModel& m = *state_->model;
            int fi = m.FindFeature(pszFeatureKeyword);
            if (fi < 0) return E_INVALIDARG;
            int oi = m.features[fi].FindOption(pszOptionKeyword);
            if (oi < 0) return E_INVALIDARG;
            Selection sel;
            if (HRESULT hr = ReadFrom(*state_, pDevmode, cbSize, &sel); FAILED(hr)) return hr;
            std::vector<std::pair<const char*, const char*>> key;
            for (size_t other : Reasons(m, sel, fi, oi))
                key.push_back({m.features[other].keyword.c_str(), state_->Intern(OptionText(m, other, sel))});
            auto& kept = state_->pairLists[key];
            if (kept.size() != key.size())
                for (const auto& [f, o] : key) kept.push_back({f, o});
            *ppFOConstraints = kept.empty() ? nullptr : kept.data();
            *pdwNumOptions = static_cast<DWORD>(kept.size());
            return S_OK;
        });
    }

    // Windows: the core's feature keywords, owned by the core; same here.
    HRESULT STDMETHODCALLTYPE EnumFeatures(PCSTR** pFeatureList, DWORD* pdwNumFeatures) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!pFeatureList || !pdwNumFeatures) return E_INVALIDARG;
            const auto& list = state_->model->featureList;
            *pFeatureList = const_cast<PCSTR*>(list.data());
            *pdwNumFeatures = static_cast<DWORD>(list.size());
            return S_OK;
        });
    }

    // Windows: the option keywords of a feature. A value feature ("%PSMemory") has no list: S_OK with none.
    HRESULT STDMETHODCALLTYPE EnumOptions(PCSTR pszFeatureKeyword, PCSTR** pOptionList, DWORD* pdwNumOptions) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!pszFeatureKeyword || !pOptionList || !pdwNumOptions) return E_INVALIDARG;
            int fi = state_->model->FindFeature(pszFeatureKeyword);
            if (fi < 0) return E_INVALIDARG;
            const auto& list = state_->model->features[fi].optionList;
            *pOptionList = list.empty() ? nullptr : const_cast<PCSTR*>(list.data());
            *pdwNumOptions = static_cast<DWORD>(list.size());
            return S_OK;
        });
    }

    // Windows: the device font for a TrueType face from the printer's substitution table. The table lives with
    // this core object: empty, or the one kept in the printer's data (PrintCore::KeepFontSubstitutionsIn).
    HRESULT STDMETHODCALLTYPE GetFontSubstitution(PCWSTR pszTrueTypeFontName, PCWSTR* ppszDevFontName) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!pszTrueTypeFontName || !ppszDevFontName || !*pszTrueTypeFontName) return E_INVALIDARG;
            auto it = state_->fontSubstitutions.find(pszTrueTypeFontName);
            *ppszDevFontName = it == state_->fontSubstitutions.end() ? nullptr : state_->Intern(it->second);
            return S_OK;
        });
    }

    // Windows: sets or (null or empty device font) removes a substitution; same here, see GetFontSubstitution.
    // A core that keeps its table in a printer's data writes the changed table there first; when that write
    // fails (a handle without the right to change the printer) the table stays as it was and the write's
    // error is answered.
    HRESULT STDMETHODCALLTYPE SetFontSubstitution(PCWSTR pszTrueTypeFontName, PCWSTR pszDevFontName) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!pszTrueTypeFontName || !*pszTrueTypeFontName) return E_INVALIDARG;
            std::map<std::u16string, std::u16string> table = state_->fontSubstitutions;
            if (!pszDevFontName || !*pszDevFontName) table.erase(pszTrueTypeFontName);
            else table[pszTrueTypeFontName] = pszDevFontName;
            if (state_->substitutionPrinter) {
                const DWORD written = WriteFontSubstitutions(state_->substitutionPrinter, table);
                if (written != ERROR_SUCCESS) return HRESULT_FROM_WIN32(written);
            }
            state_->fontSubstitutions = std::move(table);
            return S_OK;
        });
    }

    // Windows: creates an MSXML object through COM. Differs: the platform offers the namespace manager of
    // version 6 alone (win/msxml.h); every other class answers as Windows does for one that is not registered.
    HRESULT STDMETHODCALLTYPE CreateInstanceOfMSXMLObject(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD, REFIID riid,
                                                          LPVOID* ppv) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!ppv) return E_POINTER;
            *ppv = nullptr;
            if (pUnkOuter) return CLASS_E_NOAGGREGATION;
            return CreateXmlObject(rclsid, riid, ppv);
        });
    }
};

class UniHelper final : public RenderHelper<IPrintCoreHelperUni> {
public:
    using RenderHelper::RenderHelper;

    // Windows: IUnknown, IPrintCoreHelper and IPrintCoreHelperUni of the Unidrv core's helper; same here.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IPrintCoreHelper || riid == IID_IPrintCoreHelperUni) {
            *ppv = static_cast<IPrintCoreHelperUni*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    // Windows: a GDL snapshot of a DEVMODE. Differs: the plug-ins never ask for one; not offered (E_NOTIMPL).
    HRESULT STDMETHODCALLTYPE CreateGDLSnapshot(PDEVMODEW, DWORD, DWORD, IStream** pp) override
    {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    // Windows: the GDL snapshot of the default settings. Differs as CreateGDLSnapshot.
    HRESULT STDMETHODCALLTYPE CreateDefaultGDLSnapshot(DWORD, IStream** pp) override
    {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
};

class PsHelper final : public RenderHelper<IPrintCoreHelperPS> {
public:
    using RenderHelper::RenderHelper;

    // Windows: IUnknown, IPrintCoreHelper and IPrintCoreHelperPS of the PostScript core's helper; same here.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IPrintCoreHelper || riid == IID_IPrintCoreHelperPS) {
            *ppv = static_cast<IPrintCoreHelperPS*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    // Windows: a global PPD attribute as a pointer into the core's data; same here.
    HRESULT STDMETHODCALLTYPE GetGlobalAttribute(PCSTR pszAttribute, PDWORD pdwDataType, PBYTE* ppbData,
                                                 PDWORD pcbSize) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!pszAttribute) return E_INVALIDARG;
            Answer a;
            if (HRESULT hr = GlobalAttribute(*state_->model, pszAttribute, &a); FAILED(hr)) return hr;
            return Hand(std::string("G\x1f") + pszAttribute, std::move(a), pdwDataType, ppbData, pcbSize);
        });
    }

    // Windows: a feature attribute ("DisplayName", "DefaultOption", "OpenGroupType" …); same here.
    HRESULT STDMETHODCALLTYPE GetFeatureAttribute(PCSTR pszFeatureKeyword, PCSTR pszAttribute, PDWORD pdwDataType,
                                                  PBYTE* ppbData, PDWORD pcbSize) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!pszFeatureKeyword || !pszAttribute) return E_INVALIDARG;
            Answer a;
            if (HRESULT hr = FeatureAttribute(*state_->model, pszFeatureKeyword, pszAttribute, &a); FAILED(hr))
                return hr;
            return Hand(std::string("F\x1f") + pszFeatureKeyword + "\x1f" + pszAttribute, std::move(a), pdwDataType,
                        ppbData, pcbSize);
        });
    }

    // Windows: an option attribute ("DisplayName", "PaperDimension", "ImageableArea", "ParamCustomPageSize" …);
    // same here.
    HRESULT STDMETHODCALLTYPE GetOptionAttribute(PCSTR pszFeatureKeyword, PCSTR pszOptionKeyword, PCSTR pszAttribute,
                                                 PDWORD pdwDataType, PBYTE* ppbData, PDWORD pcbSize) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!pszFeatureKeyword || !pszOptionKeyword || !pszAttribute) return E_INVALIDARG;
            Answer a;
            if (HRESULT hr = OptionAttribute(*state_->model, pszFeatureKeyword, pszOptionKeyword, pszAttribute, &a);
                FAILED(hr))
                return hr;
            return Hand(std::string("O\x1f") + pszFeatureKeyword + "\x1f" + pszOptionKeyword + "\x1f" + pszAttribute,
                        std::move(a), pdwDataType, ppbData, pcbSize);
        });
    }

private:
    // Keeps an answer for the life of the core and hands out a pointer into it.
    HRESULT Hand(const std::string& key, Answer a, PDWORD type, PBYTE* data, PDWORD size)
    {
        if (!type || !data || !size) return E_INVALIDARG;
        auto it = state_->attributes.try_emplace(key, a.type, std::move(a.data)).first;
        *type = it->second.first;
        *data = it->second.second.data();
        *size = static_cast<DWORD>(it->second.second.size());
        return S_OK;
    }
};

// The debug-log line of a user-interface helper call the core does not offer, so that a plug-in's author sees which
// call came back refused.
void NotOffered(const char16_t* method)
{
    const std::u16string line = std::u16string(u"core user-interface helper: ") + method + u" is not offered\n";
    OutputDebugStringW(line.c_str());
}

class CoreUI final : public IPrintCoreUI2, public HelperBase {
public:
    using HelperBase::HelperBase;

    // Windows: IUnknown, IPrintOemDriverUI and IPrintCoreUI2 of the core's user-interface helper; same here.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IPrintCoreUI2) {
            *ppv = static_cast<IPrintCoreUI2*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // Windows: a driver setting for the old UI helper. Differs: the plug-ins never call it; FALSE with
    // ERROR_NOT_SUPPORTED and a debug-log line.
    BOOL STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override
    {
        NotOffered(u"DrvGetDriverSetting");
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Windows: upgrades a registry setting to a feature. Differs as DrvGetDriverSetting.
    BOOL STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override
    {
        NotOffered(u"DrvUpgradeRegistrySetting");
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Windows: tells the core of a changed UI item. Differs as DrvGetDriverSetting.
    BOOL STDMETHODCALLTYPE DrvUpdateUISetting(PVOID, PVOID, DWORD, DWORD) override
    {
        NotOffered(u"DrvUpdateUISetting");
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }

    // Windows: the pairs of the requested (or all) features in the current settings, size query first.
    HRESULT STDMETHODCALLTYPE GetOptions(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pmszFeaturesRequested, DWORD cbIn,
                                         PSTR pmszFeatureOptionBuf, DWORD cbSize, PDWORD pcbNeeded) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!Mine(poemuiobj) || dwFlags != 0 || !pcbNeeded) return E_INVALIDARG;
            const CoreModel& m = *state_->model;
            std::vector<std::string> wanted;
            if (pmszFeaturesRequested && !ReadMultiSz(pmszFeaturesRequested, cbIn, &wanted)) return E_INVALIDARG;
            if (!pmszFeaturesRequested)
                for (const auto& f : m.features) wanted.push_back(f.keyword);
            Selection sel;
            if (HRESULT hr = ReadFrom(*state_, nullptr, 0, &sel); FAILED(hr)) return hr;
            std::vector<std::string> out;
            for (const auto& name : wanted) {
                int fi = m.FindFeature(name);
                if (fi < 0) return E_INVALIDARG;
                out.push_back(name);
                out.push_back(OptionText(m, fi, sel));
            }
            return WriteMultiSz(out, pmszFeatureOptionBuf, cbSize, pcbNeeded);
        });
    }

    // Windows: sets pairs of a MULTI_SZ in the current settings, resolving conflicts or keeping them; same here,
    // all pairs checked before any is written.
    HRESULT STDMETHODCALLTYPE SetOptions(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pmszFeatureOptionBuf, DWORD cbIn,
                                         PDWORD pdwResult) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!Mine(poemuiobj) || !pmszFeatureOptionBuf || !pdwResult) return E_INVALIDARG;
            if (dwFlags != SETOPTIONS_FLAG_RESOLVE_CONFLICT && dwFlags != SETOPTIONS_FLAG_KEEP_CONFLICT)
                return E_INVALIDARG;
            std::vector<std::string> items;
            if (!ReadMultiSz(pmszFeatureOptionBuf, cbIn, &items) || items.empty() || items.size() % 2) return E_INVALIDARG;
            std::vector<std::pair<const char*, const char*>> pairs;
            for (size_t i = 0; i < items.size(); i += 2) pairs.push_back({items[i].c_str(), items[i + 1].c_str()});
            return SetPairs(*state_, nullptr, 0, dwFlags == SETOPTIONS_FLAG_RESOLVE_CONFLICT, pairs, nullptr,
                            pdwResult);
        });
    }

    // Windows: the options of a feature that the current settings rule out, as a MULTI_SZ; same here.
    HRESULT STDMETHODCALLTYPE EnumConstrainedOptions(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pszFeatureKeyword,
                                                     PSTR pmszConstrainedOptionList, DWORD cbSize,
                                                     PDWORD pcbNeeded) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!Mine(poemuiobj) || dwFlags != 0 || !pszFeatureKeyword || !pcbNeeded) return E_INVALIDARG;
            const CoreModel& m = *state_->model;
            int fi = m.FindFeature(pszFeatureKeyword);
            if (fi < 0) return E_INVALIDARG;
            Selection sel;
            if (HRESULT hr = ReadFrom(*state_, nullptr, 0, &sel); FAILED(hr)) return hr;
            std::vector<std::string> out;
            for (size_t oi : ConstrainedOptions(m, sel, fi)) out.push_back(m.features[fi].options[oi].keyword);
            return WriteMultiSz(out, pmszConstrainedOptionList, cbSize, pcbNeeded);
        });
    }

    // Windows: the pairs that rule an option out, as a MULTI_SZ of feature, option …; same here.
    HRESULT STDMETHODCALLTYPE WhyConstrained(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pszFeatureKeyword,
                                             PCSTR pszOptionKeyword, PSTR pmszReasonList, DWORD cbSize,
                                             PDWORD pcbNeeded) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!Mine(poemuiobj) || dwFlags != 0 || !pszFeatureKeyword || !pszOptionKeyword || !pcbNeeded)
                return E_INVALIDARG;
            const CoreModel& m = *state_->model;
            int fi = m.FindFeature(pszFeatureKeyword);
            if (fi < 0) return E_INVALIDARG;
            int oi = m.features[fi].FindOption(pszOptionKeyword);
            if (oi < 0) return E_INVALIDARG;
            Selection sel;
            if (HRESULT hr = ReadFrom(*state_, nullptr, 0, &sel); FAILED(hr)) return hr;
            std::vector<std::string> out;
            for (size_t other : Reasons(m, sel, fi, oi)) {
                out.push_back(m.features[other].keyword);
                out.push_back(OptionText(m, other, sel));
            }
            return WriteMultiSz(out, pmszReasonList, cbSize, pcbNeeded);
        });
    }

    // Windows: a global attribute copied into the caller's buffer, E_OUTOFMEMORY with the size needed when it
    // does not fit; same here.
    HRESULT STDMETHODCALLTYPE GetGlobalAttribute(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pszAttribute,
                                                 PDWORD pdwDataType, PBYTE pbData, DWORD cbSize,
                                                 PDWORD pcbNeeded) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!Mine(poemuiobj) || dwFlags != 0 || !pszAttribute || !pdwDataType || !pcbNeeded) return E_INVALIDARG;
            Answer a;
            if (HRESULT hr = GlobalAttribute(*state_->model, pszAttribute, &a); FAILED(hr)) return hr;
            return CopyAnswer(a, pdwDataType, pbData, cbSize, pcbNeeded);
        });
    }

    // Windows: a feature attribute copied with a size query; same here.
    HRESULT STDMETHODCALLTYPE GetFeatureAttribute(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pszFeatureKeyword,
                                                  PCSTR pszAttribute, PDWORD pdwDataType, PBYTE pbData, DWORD cbSize,
                                                  PDWORD pcbNeeded) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!Mine(poemuiobj) || dwFlags != 0 || !pszFeatureKeyword || !pszAttribute || !pdwDataType || !pcbNeeded)
                return E_INVALIDARG;
            Answer a;
            if (HRESULT hr = FeatureAttribute(*state_->model, pszFeatureKeyword, pszAttribute, &a); FAILED(hr))
                return hr;
            return CopyAnswer(a, pdwDataType, pbData, cbSize, pcbNeeded);
        });
    }

    // Windows: an option attribute copied with a size query; same here.
    HRESULT STDMETHODCALLTYPE GetOptionAttribute(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pszFeatureKeyword,
                                                 PCSTR pszOptionKeyword, PCSTR pszAttribute, PDWORD pdwDataType,
                                                 PBYTE pbData, DWORD cbSize, PDWORD pcbNeeded) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!Mine(poemuiobj) || dwFlags != 0 || !pszFeatureKeyword || !pszOptionKeyword || !pszAttribute ||
                !pdwDataType || !pcbNeeded)
                return E_INVALIDARG;
            Answer a;
            if (HRESULT hr =
                    OptionAttribute(*state_->model, pszFeatureKeyword, pszOptionKeyword, pszAttribute, &a);
                FAILED(hr))
                return hr;
            return CopyAnswer(a, pdwDataType, pbData, cbSize, pcbNeeded);
        });
    }

    // Windows: the feature keywords as a MULTI_SZ with a size query; same here.
    HRESULT STDMETHODCALLTYPE EnumFeatures(POEMUIOBJ poemuiobj, DWORD dwFlags, PSTR pmszFeatureList, DWORD cbSize,
                                           PDWORD pcbNeeded) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!Mine(poemuiobj) || dwFlags != 0) return E_INVALIDARG;
            std::vector<std::string> out;
            for (const auto& f : state_->model->features) out.push_back(f.keyword);
            return WriteMultiSz(out, pmszFeatureList, cbSize, pcbNeeded);
        });
    }

    // Windows: the option keywords of a feature as a MULTI_SZ with a size query; a value feature has none.
    HRESULT STDMETHODCALLTYPE EnumOptions(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pszFeatureKeyword,
                                          PSTR pmszOptionList, DWORD cbSize, PDWORD pcbNeeded) override
    {
        return Guarded(*state_, [&]() -> HRESULT {
            if (!Mine(poemuiobj) || dwFlags != 0 || !pszFeatureKeyword) return E_INVALIDARG;
            int fi = state_->model->FindFeature(pszFeatureKeyword);
            if (fi < 0) return E_INVALIDARG;
            std::vector<std::string> out;
            for (const auto& o : state_->model->features[fi].options) out.push_back(o.keyword);
            return WriteMultiSz(out, pmszOptionList, cbSize, pcbNeeded);
        });
    }

    // Windows: the font simulations the Unidrv core offers. Differs: the plug-ins never ask; E_NOTIMPL, which is
    // also the PostScript core's answer on Windows, with a debug-log line.
    HRESULT STDMETHODCALLTYPE QuerySimulationSupport(HANDLE, DWORD, PBYTE, DWORD, PDWORD) override
    {
        NotOffered(u"QuerySimulationSupport");
        return E_NOTIMPL;
    }

private:
    bool Mine(POEMUIOBJ o) const { return o == &state_->uiObject; }
};

}  // namespace

IPrintCoreHelperUni* NewUniHelper(std::shared_ptr<CoreState> state) { return new UniHelper(std::move(state)); }
IPrintCoreHelperPS* NewPsHelper(std::shared_ptr<CoreState> state) { return new PsHelper(std::move(state)); }
IPrintCoreUI2* NewCoreUI(std::shared_ptr<CoreState> state) { return new CoreUI(std::move(state)); }

bool InjectHelperFault(IUnknown* helper)
{
    auto* base = dynamic_cast<HelperBase*>(helper);
    if (!base) return false;
    base->State().faultNextCall = true;
    return true;
}

}  // namespace qvp::printcore
