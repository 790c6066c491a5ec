/*
 * Holds the SNMP version and SNMPv3 user settings of a handle and fills them in layers. The
 * built-in texts come first, values from the registry replace them, and usable fields of the
 * caller's block replace those in turn. set_parameters runs through the layers each time, so
 * nothing of an earlier block survives and a changed configuration counts from the next call.
 */
#include "devplugin/api/LMXPluginUSM.h"

#include <windows.h>

#include "qvplatform/Scoped.h"

#include <cstring>

namespace {

// Built-in values used when the configuration names none.
constexpr const char* kDefaultUser = "Qmpolute";
constexpr const char* kDefaultAuthPassphrase = "k7DozUlm9RwUm1tkRx2l";
constexpr const char* kDefaultPrivPassphrase = "Gv2eFtYv6fIx2dTf8uAq";

void WipeSecret(void* p, size_t n);

template <size_t N>
void TakeText(char (&member)[N], const char* text, size_t field)
{
    size_t length = strnlen(text, field);
    // A text that fills a 64-byte field gives 64 here and is cut to 63, which keeps the last byte
    // for the terminator.
    if (length >= N) length = N - 1;
    // Clearing the whole member first also removes the tail of a longer earlier text.
    std::memset(member, 0, N);
    std::memcpy(member, text, length);
}

// The configured value of a name, or the fallback when it is missing, empty or does not fit.
template <size_t N>
void ConfiguredText(char (&member)[N], HKEY key, const char* name, const char* fallback)
{
    // The fallback goes in first, so each early return below leaves a complete text.
    TakeText(member, fallback, N);
    if (key == nullptr) return;
    char value[N + 1] = {};
    DWORD type = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return;
    // A registry text may be stored without its terminator, so one is forced. With N at 64 the
    // buffer has 65 bytes: 63 characters are accepted, 64 still fit but are refused by the next
    // line.
    value[N] = '\0';
    if (value[0] != '\0' && strnlen(value, N) < N) TakeText(member, value, N);
    WipeSecret(value, sizeof(value));
}

// Clears a secret so that it does not outlive its use in freed memory.
void WipeSecret(void* p, size_t n)
{
    // Through volatile, since the compiler may drop plain writes to memory that is not read again.
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n-- != 0) *b++ = 0;
}

bool Selector(int32_t value) { return value >= 0 && value <= 2; }

}  // namespace

CLMXPluginUSM::CLMXPluginUSM() { set_defaults(); }

CLMXPluginUSM::~CLMXPluginUSM()
{
    WipeSecret(m_authPassphrase, sizeof(m_authPassphrase));
    WipeSecret(m_privPassphrase, sizeof(m_privPassphrase));
}

void CLMXPluginUSM::set_defaults()
{
    m_version = -1;
    m_securityLevel = 2;
    m_authProtocol = 1;
    m_privProtocol = 1;
    qvp::ScopedKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLMXUsmConfigKey, 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) key.reset();
    ConfiguredText(m_userName, key.get(), kLMXUsmConfigUser, kDefaultUser);
    ConfiguredText(m_authPassphrase, key.get(), kLMXUsmConfigAuth, kDefaultAuthPassphrase);
    ConfiguredText(m_privPassphrase, key.get(), kLMXUsmConfigPriv, kDefaultPrivPassphrase);
    std::memset(m_contextName, 0, sizeof(m_contextName));
}

void CLMXPluginUSM::set_parameters(int version, const LMXUsmParam* block)
{
    set_defaults();
    if (version >= 0 && version <= 2) m_version = version;
    if (block == nullptr) return;
    if (block->userName[0] != '\0') TakeText(m_userName, block->userName, sizeof(block->userName));
    // Selectors outside 0 to 2 keep the default: a 3 leaves the level at 2.
    if (Selector(block->securityLevel)) m_securityLevel = block->securityLevel;
    if (Selector(block->authProtocol)) m_authProtocol = block->authProtocol;
    if (Selector(block->privProtocol)) m_privProtocol = block->privProtocol;
    if (block->authPassphrase[0] != '\0')
        TakeText(m_authPassphrase, block->authPassphrase, sizeof(block->authPassphrase));
    if (block->privPassphrase[0] != '\0')
        TakeText(m_privPassphrase, block->privPassphrase, sizeof(block->privPassphrase));
    if (block->contextName[0] != '\0') TakeText(m_contextName, block->contextName, sizeof(block->contextName));
}
