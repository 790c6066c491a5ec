// The SNMP version and SNMPv3 user settings of one handle of the device plug-in. Texts and selectors
// the caller leaves empty or out of range fall back to the defaults, so a caller can ask for SNMPv3
// without naming a user. The default user and pass phrases come from the plug-in's configuration.
#pragma once

#include <cstdint>

// The caller's parameter block, exactly as it crosses the exported interface (716 bytes).
struct LMXUsmParam {
    char userName[64];
    int32_t securityLevel;
    int32_t authProtocol;
    int32_t privProtocol;
    char authPassphrase[64];
    char privPassphrase[64];
    char contextName[512];
};
static_assert(sizeof(LMXUsmParam) == 716);

class ILMXPluginUSM {
public:
    virtual void set_parameters(int version, const LMXUsmParam* block) = 0;
    virtual void destroy() = 0;
    virtual int get_version() = 0;
    virtual const char* get_user_name() = 0;
    virtual int get_security_level() = 0;
    virtual int get_auth_protocol() = 0;
    virtual int get_priv_protocol() = 0;
    virtual const char* get_auth_passphrase() = 0;
    virtual const char* get_priv_passphrase() = 0;
    virtual const char* get_context_name() = 0;

protected:
    virtual ~ILMXPluginUSM() = default;
};

// Where the default user and pass phrases are configured: values of this key under
// HKEY_LOCAL_MACHINE. A value that is missing, empty or too long leaves the built-in default.
inline constexpr const char* kLMXUsmConfigKey = "SOFTWARE\\Qvdevmib\\SNMPv3";
inline constexpr const char* kLMXUsmConfigUser = "UserName";
inline constexpr const char* kLMXUsmConfigAuth = "AuthPassphrase";
inline constexpr const char* kLMXUsmConfigPriv = "PrivPassphrase";

class CLMXPluginUSM : public ILMXPluginUSM {
public:
    CLMXPluginUSM();
    CLMXPluginUSM(const CLMXPluginUSM&) = delete;
    CLMXPluginUSM& operator=(const CLMXPluginUSM&) = delete;

    // Texts of the block are read only up to their field's end; a text that fills its field without a
    // terminator, or is longer than the member, is cut to the member's size.
    void set_parameters(int version, const LMXUsmParam* block) override;
    void destroy() override { delete this; }
    int get_version() override { return m_version; }
    const char* get_user_name() override { return m_userName; }
    int get_security_level() override { return m_securityLevel; }
    int get_auth_protocol() override { return m_authProtocol; }
    int get_priv_protocol() override { return m_privProtocol; }
    const char* get_auth_passphrase() override { return m_authPassphrase; }
    const char* get_priv_passphrase() override { return m_privPassphrase; }
    const char* get_context_name() override { return m_contextName; }

protected:
    // The pass phrases are wiped from memory with the object.
    ~CLMXPluginUSM() override;

private:
    void set_defaults();

    int32_t m_version = -1;
    char m_userName[64];
    int32_t m_securityLevel = 2;
    int32_t m_authProtocol = 1;
    int32_t m_privProtocol = 1;
    char m_authPassphrase[64];
    char m_privPassphrase[64];
    char m_contextName[512];
};
